/* A suite of packet checks over the same frames: Fletcher-16, the
   8-bit CRC with polynomial 0x07 done bitwise, XOR, the two's
   complement sum a bootloader record carries, and the Internet
   ones'-complement sum with its end-around carry in a long. */
//chips 16F877A 16F628A 16F84 16F505
//check fletch crc xorv twos inet
typedef unsigned char u8;
typedef unsigned int u16;

u16 fletcher16(const u8 *d, u8 n)
{
    u16 s1 = 0, s2 = 0;
    while (n--) {
        s1 = (s1 + *d++) % 255;
        s2 = (s2 + s1) % 255;
    }
    return s2 << 8 | s1;
}

u8 crc8(const u8 *d, u8 n)
{
    u8 crc = 0, b;
    for (; n; n--) {
        crc ^= *d++;
        for (b = 8; b; b--)
            crc = crc & 0x80 ? (u8)(crc << 1) ^ 0x07 : (u8)(crc << 1);
    }
    return crc;
}

u16 inet_sum(const u8 *d, u8 n)
{
    unsigned long sum = 0;
    u8 i;
    for (i = 0; i + 1 < n; i += 2)
        sum += (u16)d[i] << 8 | d[i + 1];
    if (n & 1)
        sum += (u16)d[n - 1] << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return (u16)~sum;
}

static const u8 frame_a[] = "abcde";
static const u8 frame_b[] = {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11, 0xc0, 0xa8, 0x00, 0x01, 0xc0, 0xa8, 0x00, 0xc7};
u16 fletch[2];
u8 crc[2], xorv[2], twos[2];
u16 inet[2];

static void run(u8 k, const u8 *src, u8 n)
{
    u8 buf[20], i, x = 0, s = 0;
    for (i = 0; i < n; i++) {
        buf[i] = src[i];
        x ^= buf[i];
        s += buf[i];
    }
    fletch[k] = fletcher16(buf, n);
    crc[k] = crc8(buf, n);
    xorv[k] = x;
    twos[k] = (u8)-s;
    inet[k] = inet_sum(buf, n);
}

void main(void)
{
    run(0, frame_a, sizeof frame_a - 1);
    run(1, frame_b, sizeof frame_b);
    FINISH();
}
//= fletch f0 c8 e5 2e
//= crc 52 7b
//= xorv 61 e1
//= twos 11 1f
//= inet 38 d6 61 b8
