/* A 16-entry RC4-style stream cipher small enough for a tiny part's RAM:
   the key schedule mixes a 4-byte key into a permutation of 0-15, the
   generator yields nibble pairs as bytes, a message is encrypted and
   decrypted in place with the same state restarted. */
//chips 16F505 16F684 16F630 16F84A
//check msg back sbox
unsigned char sbox[16];
unsigned char msg[8];
unsigned char back[8];
static unsigned char si, sj;

static void schedule(const unsigned char *key)
{
    unsigned char i, j = 0, t;
    for (i = 0; i < 16; i++)
        sbox[i] = i;
    for (i = 0; i < 16; i++) {
        j = (j + sbox[i] + key[i & 3]) & 15;
        t = sbox[i];
        sbox[i] = sbox[j];
        sbox[j] = t;
    }
    si = sj = 0;
}

static unsigned char nibble(void)
{
    unsigned char t;
    si = (si + 1) & 15;
    sj = (sj + sbox[si]) & 15;
    t = sbox[si];
    sbox[si] = sbox[sj];
    sbox[sj] = t;
    return sbox[(sbox[si] + sbox[sj]) & 15];
}

static void crypt(unsigned char *p, unsigned char n)
{
    while (n--) {
        unsigned char k = nibble() << 4;
        *p++ ^= k | nibble();
    }
}

void main(void)
{
    static const unsigned char key[4] = {0x1B, 0x2E, 0x07, 0xC4};
    static const char text[8] = "Zeph-12b";
    unsigned char i;
    for (i = 0; i < 8; i++)
        msg[i] = back[i] = text[i];
    schedule(key);
    crypt(msg, 8);
    schedule(key);
    crypt(back, 8);
    schedule(key);
    crypt(back, 8);
    FINISH();
}
//= msg 75 42 62 59 2f 58 8c 60
//= back 5a 65 70 68 2d 31 32 62
//= sbox 03 04 01 08 09 0d 07 02 0a 05 0b 0c 0e 0f 06 00
