/* An LED chaser on the 12F509's GPIO: a pattern rotated left and right
   through a byte, bounced at the ends, the direction in a bit, and the
   pins driven from the pattern's low bits (GP3 is an input only). */
//chips 12F509 16F505
//check seen bounces pat
#ifdef _12F509
#define OUT GPIO
#else
#define OUT PORTC
#endif
unsigned char seen[10];
unsigned char bounces;
unsigned char pat;

void main(void)
{
    static bit left;
    unsigned char i;
    pat = 0x01;
    left = 1;
    for (i = 0; i < 20; i++) {
        if (left) {
            pat <<= 1;
            if (pat == 0x20) { left = 0; bounces++; }
        } else {
            pat >>= 1;
            if (pat == 0x01) { left = 1; bounces++; }
        }
        OUT = pat & 0x37;
        if (i & 1)
            seen[i >> 1] = pat | (left ? 0x80 : 0);
    }
    FINISH();
}
//= seen 84 90 10 04 81 84 90 10 04 81
//= bounces 04
//= pat 01
