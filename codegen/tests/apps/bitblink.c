/* Bit variables as a small controller uses them: flags toggled with
   `b = !b` and tested, a bit handed to a function and one returned from
   it, bits set from comparisons and copied to a port pin, and a byte of
   pattern shifted through a bit that carries between iterations. */
//chips 12F509 16F505 16F84 16F877A
//check toggles pattern ones carries
#if defined(_12F509)
#define LED GP2
#define LEDPORT GPIO
#define LEDTRIS TRISIO
#elif defined(_16F505)
#define LED RC2
#define LEDPORT PORTC
#define LEDTRIS TRISC
#else
#define LED RB2
#define LEDPORT PORTB
#define LEDTRIS TRISB
#endif

static bit flash, slow, carry;
unsigned char toggles, pattern, ones, carries;

static bit odd_parity(unsigned char v)
{
    bit p = 0;
    while (v) {
        if (v & 1)
            p = !p;
        v >>= 1;
    }
    return p;
}

static unsigned char count_if(bit b, unsigned char n)
{
    return b ? n + 1 : n;
}

void main(void)
{
    unsigned char i, v = 0xB4;
    LEDPORT = 0;
    LEDTRIS = 0;
    for (i = 0; i < 16; i++) {
        flash = !flash;
        if ((i & 3) == 3)
            slow = !slow;
        if (flash && !slow)
            toggles++;
        LED = flash ^ slow;
        pattern = pattern << 1 | LED;
        ones = count_if(odd_parity(i), ones);
        carry = v & 0x80 ? 1 : 0;
        v = v << 1 | carry;
        if (carry)
            carries++;
    }
    FINISH();
}
//= toggles 04
//= pattern b4
//= ones 08
//= carries 08
