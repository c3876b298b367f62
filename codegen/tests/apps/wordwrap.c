/* Messages wrapped for a 16-column character display: words measured
   with strcspn, lines filled greedily, words longer than a line split
   with a hyphen, each line padded with spaces through memset, and a
   centred title line. */
//chips 16F877A
//check screen nlines title
#include <string.h>

#define COLS 16
#define ROWS 5
char screen[ROWS][COLS + 1];
unsigned char nlines;
char title[COLS + 1];

static void put_line(const char *s, unsigned char n)
{
    if (nlines >= ROWS)
        return;
    memset(screen[nlines], ' ', COLS);
    memcpy(screen[nlines], s, n);
    screen[nlines][COLS] = 0;
    nlines++;
}

static void wrap(const char *msg)
{
    char line[COLS];
    unsigned char used = 0;
    while (*msg) {
        unsigned char w;
        msg += strspn(msg, " ");
        if (!*msg)
            break;
        w = strcspn(msg, " ");
        while (w > COLS) {                /* a word too long for any line */
            unsigned char room = COLS - used - (used ? 1 : 0);
            if (room < 3) {
                put_line(line, used);
                used = 0;
                continue;
            }
            if (used)
                line[used++] = ' ';
            memcpy(line + used, msg, room - 1);
            used += room - 1;
            line[used++] = '-';
            put_line(line, used);
            used = 0;
            msg += room - 1;
            w -= room - 1;
        }
        if (used && used + 1 + w > COLS) {
            put_line(line, used);
            used = 0;
        }
        if (used)
            line[used++] = ' ';
        memcpy(line + used, msg, w);
        used += w;
        msg += w;
    }
    if (used)
        put_line(line, used);
}

static void centre(char *dst, const char *s)
{
    unsigned char n = strlen(s), pad;
    if (n > COLS) n = COLS;
    pad = (COLS - n) / 2;
    memset(dst, ' ', COLS);
    strncpy(dst + pad, s, n);
    dst[COLS] = 0;
}

void main(void)
{
    wrap("Battery low:  connect the charger within 5 minutes or the unit powers down. "
         "Supercalifragilisticexpialidocious!");
    centre(title, "WARNING");
    FINISH();
}
//= screen 42 61 74 74 65 72 79 20 6c 6f 77 3a 20 20 20 20 00 63 6f 6e 6e 65 63 74 20 74 68 65 20 20 20 20 20 00 63 68 61 72 67 65 72 20 77 69 74 68 69 6e 20 35 00 6d 69 6e 75 74 65 73 20 6f 72 20 74 68 65 20 20 00 75 6e 69 74 20 70 6f 77 65 72 73 20 20 20 20 20 00
//= nlines 05
//= title 20 20 20 20 57 41 52 4e 49 4e 47 20 20 20 20 20 00
