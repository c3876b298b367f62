/* The Speck 32/64 block cipher on 16-bit words, as a sensor node uses it
   to seal its readings: the key schedule expanded into 22 round keys,
   blocks enciphered in counter mode over a buffer and deciphered back,
   the published test vector checked on the way. */
//chips 16F877A 16F628A 16F690 16F88
//check rk0 rk21 vec ok cipher plain_ok
#define ROR(x, r) ((unsigned int)((x) >> (r) | (x) << (16 - (r))))
#define ROL(x, r) ((unsigned int)((x) << (r) | (x) >> (16 - (r))))

unsigned int rk[22];
unsigned int rk0, rk21;
unsigned int vec[2];
unsigned char ok;
unsigned char cipher[12];
unsigned char plain_ok;

static void round_fn(unsigned int *x, unsigned int *y, unsigned int k)
{
    *x = ROR(*x, 7);
    *x += *y;
    *x ^= k;
    *y = ROL(*y, 2);
    *y ^= *x;
}

static void expand(const unsigned int key[4])
{
    unsigned int l[3], k;
    unsigned char i;
    k = key[0];
    l[0] = key[1];
    l[1] = key[2];
    l[2] = key[3];
    for (i = 0; i < 22; i++) {
        rk[i] = k;
        if (i == 21)
            break;
        round_fn(&l[i % 3], &k, i);
    }
}

static void encrypt(unsigned int *x, unsigned int *y)
{
    unsigned char i;
    for (i = 0; i < 22; i++)
        round_fn(x, y, rk[i]);
}

static void decrypt(unsigned int *x, unsigned int *y)
{
    signed char i;
    for (i = 21; i >= 0; i--) {
        *y ^= *x;
        *y = ROR(*y, 2);
        *x ^= rk[i];
        *x -= *y;
        *x = ROL(*x, 7);
    }
}

static void ctr_apply(unsigned char *buf, unsigned char n, unsigned int nonce)
{
    unsigned int x, y, ctr = 0;
    unsigned char i;
    for (i = 0; i < n; i++) {
        if ((i & 3) == 0) {
            x = nonce;
            y = ctr++;
            encrypt(&x, &y);
        }
        switch (i & 3) {
        case 0: buf[i] ^= x >> 8; break;
        case 1: buf[i] ^= x; break;
        case 2: buf[i] ^= y >> 8; break;
        default: buf[i] ^= y; break;
        }
    }
}

void main(void)
{
    static const unsigned int key[4] = { 0x0100, 0x0908, 0x1110, 0x1918 };
    static const char msg[12] = "T=23.5 H=41";
    unsigned int x = 0x6574, y = 0x694C;
    unsigned char i;
    expand(key);
    rk0 = rk[0];
    rk21 = rk[21];
    encrypt(&x, &y);
    vec[0] = x;
    vec[1] = y;
    decrypt(&x, &y);
    ok = x == 0x6574 && y == 0x694C;
    for (i = 0; i < 12; i++)
        cipher[i] = msg[i];
    ctr_apply(cipher, 12, 0xBEEF);
    {
        unsigned char back[12];
        for (i = 0; i < 12; i++)
            back[i] = cipher[i];
        ctr_apply(back, 12, 0xBEEF);
        plain_ok = 1;
        for (i = 0; i < 12; i++)
            if (back[i] != (unsigned char)msg[i])
                plain_ok = 0;
    }
    FINISH();
}
//= rk0 00 01
//= rk21 64 ed
//= vec 68 a8 f2 42
//= ok 01
//= cipher cb c1 8f d3 2f 82 0b cc 81 01 f5 c3
//= plain_ok 01
