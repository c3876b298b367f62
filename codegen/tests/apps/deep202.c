/* Three calls deep on a 10F202, one past its two-level return stack,
   in 24 bytes of RAM: a bit-reverse helper used by a nibble swapper
   used by an encoder, each returning its byte up the chain. */
//chips 10F202 10F222 12F508 16F505 12F510 10F200
//check enc dec
unsigned char enc[4], dec;

static unsigned char rev(unsigned char v)
{
    unsigned char r = 0, n = 8;
    do {
        r = r << 1 | (v & 1);
        v >>= 1;
    } while (--n);
    return r;
}

static unsigned char swap_rev(unsigned char v)
{
    return rev(v << 4 | v >> 4);
}

static unsigned char encode(unsigned char v)
{
    return swap_rev(v) ^ 0x3C;
}

void main(void)
{
    unsigned char k;
    for (k = 0; k < 4; k++)
        enc[k] = encode(k * 37 + 5);
    dec = swap_rev(enc[3] ^ 0x3C);
    FINISH();
}
//= enc 36 79 13 de
//= dec 74
