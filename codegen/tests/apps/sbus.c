/* A radio-control receiver's serial frame: 25 bytes holding sixteen
   11-bit channels packed LSB first across byte borders, two digital
   channels and the failsafe flags; the channels are unpacked with a
   bit accumulator, scaled to servo microseconds, and packed back. */
//chips 16F877A 16F628A
//check ch us repacked_ok flags
#define NCH 16
unsigned int ch[NCH];
unsigned int us[4];
unsigned char repacked_ok;
unsigned char flags;

static void unpack(const unsigned char *f)
{
    unsigned long acc = 0;
    unsigned char have = 0, i, k = 1;
    for (i = 0; i < NCH; i++) {
        while (have < 11) {
            acc |= (unsigned long)f[k++] << have;
            have += 8;
        }
        ch[i] = (unsigned int)acc & 0x7FF;
        acc >>= 11;
        have -= 11;
    }
}

static void pack(unsigned char *f)
{
    unsigned int acc = 0;
    unsigned char have = 0, i, k = 1;
    for (i = 0; i < NCH; i++) {
        /* at most 7 bits wait in acc: 11 more fit in 16 */
        unsigned long wide = acc | (unsigned long)ch[i] << have;
        have += 11;
        while (have >= 8) {
            f[k++] = (unsigned char)wide;
            wide >>= 8;
            have -= 8;
        }
        acc = (unsigned int)wide;
    }
}

void main(void)
{
    unsigned char frame[25], again[25];
    unsigned char i, seed = 0x4D;
    frame[0] = 0x0F;
    for (i = 1; i < 23; i++) {
        seed = seed * 5 + 0x3B;
        frame[i] = seed;
    }
    frame[23] = 0x0C;   /* lost frame + failsafe */
    frame[24] = 0x00;
    unpack(frame);
    flags = frame[23] & 0x0F;
    for (i = 0; i < 4; i++)
        us[i] = (unsigned int)(((unsigned long)(ch[i] > 1811 ? 1811 : ch[i] < 172 ? 172 : ch[i]) - 172) * 1000 / 1639 + 1000);
    for (i = 0; i < 25; i++)
        again[i] = 0;
    again[0] = 0x0F;
    pack(again);
    again[23] = frame[23];
    repacked_ok = 1;
    for (i = 0; i < 25; i++)
        if (again[i] != frame[i])
            repacked_ok = 0;
    FINISH();
}
//= ch bc 07 dc 07 c6 03 f8 05 2e 05 ab 00 f9 03 35 05 79 00 73 06 e8 04 2e 06 70 07 1c 03 00 00 da 03
//= us d0 07 d0 07 cc 05 23 07
//= repacked_ok 01
//= flags 0c
