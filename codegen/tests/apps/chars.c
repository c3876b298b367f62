/* char arithmetic the way it trips people: ~ and - on unsigned chars
   promoted to int, differences of counters that wrap, case conversion,
   signed chars through an unsigned table index, escape sequences. */
//chips 16F877A 16F628A 16F505
//check r upper esc
unsigned char r[8];
char upper[8];
unsigned char esc[6];

void main(void)
{
    unsigned char c = 0xF0, a = 10, b = 250, i;
    signed char s = -3;
    static const char text[] = "Pic-16f!";
    static const char escs[] = "\x41\t\n\\\101";
    r[0] = (~c == 0x0F);            /* ~c is int: 0xFF0F */
    r[1] = ((unsigned char)~c == 0x0F);
    r[2] = (unsigned char)(a - b);  /* 16 */
    r[3] = a - b > 0;               /* int: -240 */
    r[4] = (unsigned char)-c;
    r[5] = s;                       /* 253 */
    r[6] = (unsigned char)(s * s * s);
    r[7] = (a - b) / 16 & 0xFF;
    for (i = 0; text[i]; i++)
        upper[i] = text[i] >= 'a' && text[i] <= 'z' ? text[i] - 32 : text[i];
    for (i = 0; i < sizeof escs; i++)
        esc[i] = escs[i];
    FINISH();
}
//= r 00 01 10 00 10 fd e5 f1
//= upper 50 49 43 2d 31 36 46 21
//= esc 41 09 0a 5c 41 00
