/* A 12F675 with its comparator and analog inputs turned off: GPIO pins
   set and read back through the header's bit names, a 4-bit pattern
   shifted out on GP0 with a clock on GP1, and a debounce count. */
//chips 12F675
//check echo shifted count
unsigned char echo[6];
unsigned char shifted;
unsigned char count;

void main(void)
{
    static const unsigned char pattern[6] = {0x01, 0x02, 0x04, 0x10, 0x20, 0x35};
    unsigned char i, v = 0xB;
    CMCON = 7;
    ANSEL = 0;
    TRISIO = 0x08;
    for (i = 0; i < 6; i++) {
        GPIO = pattern[i];
        echo[i] = GPIO & 0x37;
    }
    GPIO = 0;
    for (i = 0; i < 4; i++) {
        GP0 = v & 1;
        GP1 = 1;
        shifted = shifted << 1 | GP0;
        GP1 = 0;
        v >>= 1;
    }
    for (i = 0; i < 10; i++) {
        GP2 = i & 1;
        GP4 = !GP2;
        if (GP4 && !GP2)
            count++;
        GP5 = GP4;
        if (GP5)
            count += 0x10;
    }
    FINISH();
}
//= echo 01 02 04 10 20 35
//= shifted 0d
//= count 55
