/* XTEA block encryption as bootloaders use it: 32 rounds of shifts, xors
   and additions on unsigned longs with a 128-bit key, two blocks enciphered
   and deciphered again, and a CBC chain over a short message. */
//chips 16F877A 16F628A
//check cipher plain chain mac
static const unsigned long key[4] = {0x01234567UL, 0x89ABCDEFUL, 0xFEDCBA98UL, 0x76543210UL};
unsigned long cipher[4];
unsigned long plain[4];
unsigned long chain[4];
unsigned long mac[2];

static void encipher(unsigned long *v)
{
    unsigned long v0 = v[0], v1 = v[1], sum = 0, delta = 0x9E3779B9UL;
    unsigned char i;
    for (i = 0; i < 32; i++) {
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
        sum += delta;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
    }
    v[0] = v0;
    v[1] = v1;
}

static void decipher(unsigned long *v)
{
    unsigned long v0 = v[0], v1 = v[1], delta = 0x9E3779B9UL, sum = delta * 32;
    unsigned char i;
    for (i = 0; i < 32; i++) {
        v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
        sum -= delta;
        v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
    }
    v[0] = v0;
    v[1] = v1;
}

void main(void)
{
    static const char msg[] = "FIRMWARE v1.2 OK";
    unsigned char i, k;
    unsigned long block[2];
    cipher[0] = 0;
    cipher[1] = 0;
    cipher[2] = 0x41424344UL;
    cipher[3] = 0xFFFFFFFFUL;
    encipher(&cipher[0]);
    encipher(&cipher[2]);
    for (i = 0; i < 4; i++)
        plain[i] = cipher[i];
    decipher(&plain[0]);
    decipher(&plain[2]);
    mac[0] = mac[1] = 0;
    for (i = 0; i < 16; i += 8) {
        block[0] = block[1] = 0;
        for (k = 0; k < 4; k++) {
            block[0] = (block[0] << 8) | (unsigned char)msg[i + k];
            block[1] = (block[1] << 8) | (unsigned char)msg[i + 4 + k];
        }
        block[0] ^= mac[0];
        block[1] ^= mac[1];
        encipher(block);
        mac[0] = block[0];
        mac[1] = block[1];
        chain[i / 4] = block[0];
        chain[i / 4 + 1] = block[1];
    }
    FINISH();
}
//= cipher 93 b2 ef dd 21 1e 86 0d f5 7b f8 36 1f bd bf bd
//= plain 00 00 00 00 00 00 00 00 44 43 42 41 ff ff ff ff
//= chain 61 8a ec 2a c3 5c 5d 0a 30 00 ae 6b 81 7d f3 fb
//= mac 30 00 ae 6b 81 7d f3 fb
