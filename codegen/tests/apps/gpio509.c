/* A 12F509 blinker and counter: GPIO bits as outputs, a pattern table,
   a small state machine, a byte-wide checksum. */
//chips 12F509
//check steps edges csum
static const unsigned char pattern[6] = {0x01, 0x02, 0x03, 0x02, 0x00, 0x03};
unsigned char steps, edges, csum;
bit last;

void main(void)
{
    unsigned char i, p;
    TRISIO = 0x08;
    GPIO = 0;
    for (i = 0; i < 18; i++) {
        p = pattern[i % 6];
        GP0 = p & 1;
        GP1 = (p >> 1) & 1;
        if (GP0 != last) edges++;
        last = GP0;
        csum = (csum << 1 | csum >> 7) ^ p;
        steps++;
    }
    FINISH();
}
//= steps 12
//= edges 0d
//= csum e6
