/* Functions with large local arrays as a protocol stack has them: a
   frame builder with two 50-byte buffers (the payload and the escaped
   frame), called from a checker that keeps its own 50-byte copy, three
   levels deep, so the locals must spread over the banks; results are
   compared byte by byte with a version working in globals. */
//chips 16F877A 16F887
//check lens crc match g_crc
unsigned char lens[3];
unsigned int crc[3];
unsigned char match;
unsigned int g_crc;

unsigned char g_frame[60];

static unsigned int crc16_step(unsigned int crc, unsigned char b)
{
    unsigned char i;
    crc ^= b;
    for (i = 0; i < 8; i++)
        crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    return crc;
}

static unsigned char escape_into(unsigned char *out, const unsigned char *in, unsigned char n)
{
    unsigned char k = 0, i;
    for (i = 0; i < n && k < 48; i++) {
        if (in[i] == 0x7E || in[i] == 0x7D) {
            out[k++] = 0x7D;
            out[k++] = in[i] ^ 0x20;
        } else {
            out[k++] = in[i];
        }
    }
    return k;
}

static unsigned char build(unsigned char seed, unsigned char n, unsigned char *dst, unsigned int *pcrc)
{
    unsigned char payload[50];
    unsigned char frame[50];
    unsigned char i, k;
    unsigned int c = 0xFFFF;
    for (i = 0; i < n; i++)
        payload[i] = (unsigned char)(seed + i * 29) | (i % 5 == 0 ? 0x7C : 0);
    k = escape_into(frame, payload, n);
    for (i = 0; i < k; i++) {
        c = crc16_step(c, frame[i]);
        dst[i] = frame[i];
    }
    *pcrc = c;
    return k;
}

static unsigned char check(unsigned char seed, unsigned char n, unsigned int *pcrc)
{
    unsigned char copy[50];
    unsigned char k, i, bad = 0;
    k = build(seed, n, copy, pcrc);
    for (i = 0; i < k; i++)
        if (copy[i] != g_frame[i])
            bad++;
    return bad ? 0 : k;
}

static void build_global(unsigned char seed, unsigned char n)
{
    unsigned char i, k = 0, b;
    g_crc = 0xFFFF;
    for (i = 0; i < n && k < 48; i++) {
        b = (unsigned char)(seed + i * 29) | (i % 5 == 0 ? 0x7C : 0);
        if (b == 0x7E || b == 0x7D) {
            g_frame[k++] = 0x7D;
            g_frame[k++] = b ^ 0x20;
        } else {
            g_frame[k++] = b;
        }
    }
    for (i = 0; i < k; i++)
        g_crc = crc16_step(g_crc, g_frame[i]);
}

void main(void)
{
    static const unsigned char seeds[3] = { 2, 0x61, 0xF0 };
    static const unsigned char sizes[3] = { 10, 40, 46 };
    unsigned char j;
    for (j = 0; j < 3; j++) {
        build_global(seeds[j], sizes[j]);
        lens[j] = check(seeds[j], sizes[j], &crc[j]);
        if (lens[j] && crc[j] == g_crc)
            match |= 1 << j;
    }
    FINISH();
}
//= lens 0b 2b 31
//= crc 15 96 d3 96 e9 91
//= match 07
//= g_crc e9 91
