/* Bit flags toggled the ways firmware writes it: `flag = !flag`,
   `flag ^= 1`, a port pin inverted from itself, a blink divider and an
   edge detector on the toggled pin. */
//chips 16F877A 16F628A 16F505 12F509
//check toggles edges pattern last
#ifdef _12F509
#define PIN GP1
#define PINBYTE GPIO
#define PINTRIS TRISIO
#else
#define PIN RB0
#define PINBYTE PORTB
#define PINTRIS TRISB
#endif
static bit blink, phase, prev;
unsigned char toggles, edges, pattern[4], last;

void main(void)
{
    unsigned char i;
    PINBYTE = 0;
    PINTRIS = 0;
    for (i = 0; i < 24; i++) {
        blink = !blink;
        if ((i & 3) == 0)
            phase ^= 1;
        if (blink && phase)
            PIN = !PIN;
        if (PIN != prev) {
            edges++;
            prev = PIN;
        }
        if (blink)
            toggles++;
        pattern[i >> 3] = (pattern[i >> 3] << 1) | PIN;
    }
    phase = !phase;
    phase = !phase;
    last = (unsigned char)(blink << 2 | phase << 1 | PIN);
    FINISH();
}
//= toggles 0c
//= edges 06
//= pattern c0 c0 c0 00
//= last 00
