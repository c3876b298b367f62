/* A plotter's G-code interpreter: lines split into letter words, the
   numbers (sign, decimals) read into micrometres as longs, modal state
   (absolute or relative, millimetres or inches, the last motion mode)
   kept between lines, comments in parentheses and after ';' skipped,
   and the tool position and travel worked out over a short program. */
//chips 16F877A 16F887
//check x y feed travel moves errors mode_inch
#include <string.h>

long x, y;
unsigned int feed;
unsigned long travel;
unsigned char moves, errors;
unsigned char mode_inch;

static bit relative;
static unsigned char motion;

static const char *const program[] = {
    "G21 G90 ; metric, absolute",
    "G0 X10 Y5.5",
    "G1 X-2.25 Y12.125 F1500 (slow cut)",
    "G91",
    "X1.5 Y-0.5",
    "G1 X.75",
    "G20 X1 Y-1",
    "G90 G21 X0 Y0",
    "M30 Q",
    "G1 X3.0001",
};

/* a decimal number into thousandths, the digits past the third dropped */
static const char *read_num(const char *s, long *out)
{
    long v = 0;
    unsigned char frac = 0, neg = 0, any = 0;
    if (*s == '-' || *s == '+')
        neg = *s++ == '-';
    for (; *s >= '0' && *s <= '9'; s++, any = 1)
        v = v * 10 + (*s - '0');
    v *= 1000;
    if (*s == '.') {
        long scale = 100;
        for (s++; *s >= '0' && *s <= '9'; s++, any = 1) {
            v += (*s - '0') * scale;
            scale /= 10;
        }
    }
    *out = neg ? -v : v;
    return any ? s : 0;
}

static unsigned long iabs(long v) { return v < 0 ? -v : v; }

static void run_line(const char *s)
{
    long val, nx = x, ny = y;
    bit has_x = 0, has_y = 0;
    char letter;
    while (*s) {
        if (*s == ' ') { s++; continue; }
        if (*s == ';') break;
        if (*s == '(') {
            while (*s && *s != ')') s++;
            if (*s) s++;
            continue;
        }
        letter = *s++;
        s = read_num(s, &val);
        if (!s) { errors++; return; }
        if (mode_inch && (letter == 'X' || letter == 'Y'))
            val = val * 254 / 10;
        switch (letter) {
        case 'G':
            switch ((int)(val / 1000)) {
            case 0: case 1: motion = (unsigned char)(val / 1000); break;
            case 20: mode_inch = 1; break;
            case 21: mode_inch = 0; break;
            case 90: relative = 0; break;
            case 91: relative = 1; break;
            default: errors++;
            }
            break;
        case 'X': nx = relative ? x + val : val; has_x = 1; break;
        case 'Y': ny = relative ? y + val : val; has_y = 1; break;
        case 'F': feed = (unsigned int)(val / 1000); break;
        case 'M': break;
        default: errors++;
        }
    }
    if (has_x || has_y) {
        if (motion == 1)
            travel += iabs(nx - x) + iabs(ny - y);
        x = nx;
        y = ny;
        moves++;
    }
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < sizeof program / sizeof program[0]; i++)
        run_line(program[i]);
    FINISH();
}
//= x b8 0b 00 00
//= y 00 00 00 00
//= feed dc 05
//= travel a8 bf 01 00
//= moves 07
//= errors 01
//= mode_inch 00
