/* A receive interrupt's work on Timer0: each tick takes the next
   character of a message into a line buffer until a newline, then sets
   a volatile flag; main waits for the flag, parses the line as numbers
   separated by commas and releases the buffer for the next line. The
   interrupt stops after the message's last character, so the results do
   not depend on timing; the host cannot run the interrupt, so the
   expected lines below were worked out apart. */
//chips 16F877A 16F628A
//check sums lines chars
//host none
static const char message[] = "12,30,-5\n7,7\n1000,-1000,250,3\n";
volatile char line[20];
volatile unsigned char len;
volatile bit line_ready;
volatile unsigned char chars;
static unsigned char at;
int sums[3];
unsigned char lines;

void interrupt on_tick(void)
{
    if (T0IF) {
        T0IF = 0;
        if (line_ready)
            return;           /* main still holds the last line: try again next tick */
        char c = message[at];
        if (!c) {
            T0IE = 0;
            return;
        }
        at++;
        chars++;
        if (c == '\n') {
            line[len] = 0;
            line_ready = 1;
        } else if (len < sizeof line - 1)
            line[len++] = c;
    }
}

static int parse_sum(volatile char *s)
{
    int total = 0, v = 0;
    signed char sign = 1;
    for (;; s++) {
        char c = *s;
        if (c == '-')
            sign = -1;
        else if (c >= '0' && c <= '9')
            v = v * 10 + (c - '0');
        else {
            total += sign * v;
            v = 0;
            sign = 1;
            if (!c)
                return total;
        }
    }
}

void main(void)
{
    OPTION_REG = 0x02;       /* Timer0 on the instruction clock, prescaler 1:8 */
    TMR0 = 0;
    T0IE = 1;
    GIE = 1;
    while (lines < 3) {
        while (!line_ready)
            continue;
        sums[lines++] = parse_sum(line);
        len = 0;
        line_ready = 0;
    }
    FINISH();
}
//= sums 25 00 0e 00 fd 00
//= lines 03
//= chars 1e
