/* Messages that come from program memory or from RAM: a status text
   chosen by a ternary between a RAM buffer and a table of constant
   strings, a helper returning either kind through one pointer, their
   lengths, and a reply assembled with strcpy and strcat from both. */
//chips 16F877A 16F628A 16F505
//check lens out sel
#include <string.h>
char ram_buf[8] = "ram!";
unsigned char lens[4];
char out[12];
unsigned char sel[4];
static const char *const names[3] = {"zero", "one", "two"};
static const char *pick(unsigned char k) { return k < 3 ? names[k] : ram_buf; }
static unsigned char len(const char *s) { unsigned char n = 0; while (*s++) n++; return n; }
void main(void)
{
    unsigned char i;
    const char *s;
    for (i = 0; i < 4; i++) {
        s = (i & 1) ? ram_buf : names[i >> 1];
        lens[i] = len(s) * 10 + len(pick(i));
        sel[i] = *pick(3 - i) + s[1];
    }
    strcpy(out, pick(1));
    strcat(out, pick(7));
    ram_buf[0] = 'R';
    out[10] = *pick(9);
    FINISH();
}
//= lens 2c 2b 21 2c
//= out 6f 6e 65 72 61 6d 21 00 00 00 52 00
//= sel d7 d5 dd db
