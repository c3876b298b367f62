/* A 16F84 driving eight LEDs on port B: a Knight-Rider sweep built
   from single pin writes through the header's bit names, a bar graph
   from a level, pins read back into a pattern log, and a toggle by XOR. */
//chips 16F84 16F628A 16F877A
//check seen bars toggles
unsigned char seen[14];
unsigned char bars[5];
unsigned char toggles;

static void led(unsigned char n, unsigned char on)
{
    switch (n) {
    case 0: RB0 = on; break;
    case 1: RB1 = on; break;
    case 2: RB2 = on; break;
    case 3: RB3 = on; break;
    case 4: RB4 = on; break;
    case 5: RB5 = on; break;
    case 6: RB6 = on; break;
    default: RB7 = on; break;
    }
}

static unsigned char bar(unsigned int level)
{
    unsigned char n = (unsigned char)(level / 128), b = 0;
    while (n--)
        b = b << 1 | 1;
    return b;
}

void main(void)
{
    static const unsigned int levels[5] = {0, 127, 128, 700, 1023};
    unsigned char i, pos = 0;
    signed char dir = 1;
    TRISB = 0;
    PORTB = 0;
    for (i = 0; i < 14; i++) {
        led(pos, 1);
        seen[i] = PORTB;
        led(pos, 0);
        if ((pos == 7 && dir > 0) || (pos == 0 && dir < 0))
            dir = -dir;
        pos += dir;
    }
    for (i = 0; i < 5; i++) {
        PORTB = bar(levels[i]);
        bars[i] = PORTB;
    }
    for (i = 0; i < 9; i++) {
        RB3 = !RB3;
        PORTB ^= 0x81;
        if (RB3)
            toggles++;
        if (RB7)
            toggles += 0x10;
    }
    FINISH();
}
//= seen 01 02 04 08 10 20 40 80 40 20 10 08 04 02
//= bars 00 00 01 1f 7f
//= toggles 54
