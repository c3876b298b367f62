/* Port pins driven as firmware drives them: whole-port masks with
   variable bit numbers, single pins toggled from their own read-back, a
   pattern shifted out on one pin and the pins read into a byte. */
//chips 16F877A 16F628A 16F84
//check seen toggles shifted final
unsigned char seen[8];
unsigned char toggles, shifted, final;

void main(void)
{
    unsigned char n, v = 0xC5;
    TRISB = 0x00;
    PORTB = 0;
    for (n = 0; n < 8; n++) {
        PORTB |= (unsigned char)(1 << n);
        if (n > 2) PORTB &= ~(1 << (n - 3));
        PORTB ^= 0x80;
        seen[n] = PORTB;
    }
    for (n = 0; n < 5; n++) {
        RB3 = !RB3;
        RB4 ^= 1;
        if (RB3) toggles++;
        if (RB4 == RB3) toggles += 16;
    }
    for (n = 0; n < 8; n++) {
        RB0 = v & 1;
        shifted = (shifted << 1) | RB0;
        v >>= 1;
    }
    final = PORTB;
    FINISH();
}
//= seen 81 03 87 0e 9c 38 f0 60
//= toggles 53
//= shifted a3
//= final 79
