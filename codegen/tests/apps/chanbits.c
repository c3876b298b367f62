/* A table of input channel settings packed in bit-fields, as a data
   acquisition front end keeps them: enable, gain code, an offset trim in
   four-bit two's complement (its sign taken by shifting), a 10-bit
   threshold crossing byte boundaries, each changed by compound
   assignment, counted, packed into configuration bytes for a serial
   register and read back out of them. */
//chips 16F877A 16F628A 16F505
//check packed active trims thresholds
struct chan {
    unsigned en : 1;
    unsigned gain : 3;
    unsigned trim : 4;       /* two's complement, sign taken by hand */
    unsigned thresh : 10;
    unsigned inv : 1;
};

static struct chan ch[4];
unsigned char packed[8];
unsigned char active;
signed char trims[4];
unsigned int thresholds[4];

void main(void)
{
    unsigned char i;
    struct chan *c;

    for (i = 0; i < 4; i++) {
        c = &ch[i];
        c->en = i & 1;
        c->gain = i * 3;                /* 3 bits keep the low bits */
        c->trim = (signed char)(i - 2) * 3;
        c->thresh = 1000 - i * 300;
        c->inv = !c->en;
    }
    ch[2].gain += 5;
    ch[3].trim--;
    ch[3].trim--;
    ch[0].thresh += 100;                /* wraps at 1024 */
    ch[1].thresh >>= 2;
    ch[2].en ^= 1;
    ch[1].gain++;

    for (i = 0; i < 4; i++) {
        c = &ch[i];
        if (c->en && c->gain > 2)
            active |= 1 << i;
        trims[i] = (signed char)(c->trim << 4) >> 4;
        thresholds[i] = c->thresh;
        packed[2 * i] = (unsigned char)(c->en | c->gain << 1 | (c->trim & 0x0F) << 4);
        packed[2 * i + 1] = (unsigned char)(c->thresh >> 2) ^ (c->inv ? 0xFF : 0);
    }
    FINISH();
}
//= packed a0 ec d9 2b 07 9b 13 19
//= active 06
//= trims fa fd 00 01
//= thresholds 4c 00 af 00 90 01 64 00
