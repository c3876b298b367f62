/* A Modbus RTU slave's frame handler: the CRC-16 (0xA001 reflected) of
   each request checked, function codes 3, 6 and 16 on a holding-register
   map handled in a switch, exceptions for bad functions, addresses and
   values, and each reply built with its own CRC. */
//chips 16F877A 16F628A
//check holding replies replen crc_errors exceptions
#define MY_ADDR 0x11
unsigned int holding[8] = {100, 200, 300, 400, 500, 600, 700, 800};
unsigned char replies[4][16];
unsigned char replen[4];
unsigned char crc_errors, exceptions;
static unsigned char reply[16];
static unsigned char rlen;

// Computes the reflected CRC-16 used by Modbus RTU: it starts at 0xFFFF, XORs each byte into the
// low end, then does eight right shifts, XORing in 0xA001 whenever the bit shifted out is 1.
static unsigned int crc16(const unsigned char *p, unsigned char n)
{
    unsigned int crc = 0xFFFF;
    unsigned char i;
    while (n--) {
        crc ^= *p++;
        for (i = 0; i < 8; i++)
            if (crc & 1)
                crc = (crc >> 1) ^ 0xA001;
            else
                crc >>= 1;
    }
    return crc;
}

// Appends a register value high byte first, while the CRC goes on low byte first.
static void put16(unsigned int v)
{
    reply[rlen++] = v >> 8;
    reply[rlen++] = v & 0xFF;
}

// Builds the exception reply: address, function with bit 7 set, then the code. This leaves rlen at
// 3 so that handle appends the CRC.
static void exception(unsigned char fn, unsigned char code)
{
    rlen = 1;
    reply[rlen++] = fn | 0x80;
    reply[rlen++] = code;
    exceptions++;
}

static void handle(const unsigned char *f, unsigned char n)
{
    unsigned int crc, start, count, value;
    unsigned char i;
    rlen = 0;
    // A frame that is too short or addressed to another slave leaves rlen at 0, so no reply is
    // sent.
    if (n < 4 || f[0] != MY_ADDR)
        return;
    crc = crc16(f, n - 2);
    // The frame's CRC is read low byte first, matching how build and handle append it.
    if ((f[n - 2] | (f[n - 1] << 8)) != crc) {
        crc_errors++;
        return;
    }
    reply[0] = MY_ADDR;
    start = (f[2] << 8) | f[3];
    // For function 6 these bytes are the value to write, not a count.
    count = (f[4] << 8) | f[5];
    switch (f[1]) {
    case 3:
        if (count == 0 || count > 4) {
            exception(3, 3);
            break;
        }
        if (start + count > 8) {
            exception(3, 2);
            break;
        }
        rlen = 1;
        reply[rlen++] = 3;
        // The byte count is two per register. For r1 (start 1, count 3) that gives 6 data bytes,
        // so rlen is 3 + 6 = 9, plus 2 CRC bytes, which makes the stored length 11.
        reply[rlen++] = count * 2;
        for (i = 0; i < count; i++)
            put16(holding[start + i]);
        break;
    case 6:
        if (start >= 8) {
            exception(6, 2);
            break;
        }
        holding[start] = count;
        rlen = 6;
        for (i = 1; i < 6; i++)
            reply[i] = f[i];
        break;
    case 16:
        // The byte count in f[6] must equal twice the register count. r3 passes with start 6 and
        // count 2, writing 0xBEEF and 0xCAFE into the last two registers.
        if (start + count > 8 || f[6] != count * 2) {
            exception(16, 2);
            break;
        }
        for (i = 0; i < count; i++) {
            value = (f[7 + 2 * i] << 8) | f[8 + 2 * i];
            holding[start + i] = value;
        }
        // The reply echoes the first six request bytes: address, function, start and count.
        rlen = 6;
        for (i = 1; i < 6; i++)
            reply[i] = f[i];
        break;
    default:
        exception(f[1], 1);
    }
    if (rlen) {
        crc = crc16(reply, rlen);
        reply[rlen++] = crc & 0xFF;
        reply[rlen++] = crc >> 8;
    }
}

static unsigned char frame[16];

// Copies the body into frame and appends its CRC. It returns n + 2, so n can be at most 14 for the
// 16-byte frame.
static unsigned char build(const unsigned char *body, unsigned char n)
{
    unsigned int crc;
    unsigned char i;
    for (i = 0; i < n; i++)
        frame[i] = body[i];
    crc = crc16(frame, n);
    frame[n] = crc & 0xFF;
    frame[n + 1] = crc >> 8;
    return n + 2;
}

void main(void)
{
    static const unsigned char r1[6] = {MY_ADDR, 3, 0, 1, 0, 3};
    static const unsigned char r2[6] = {MY_ADDR, 6, 0, 2, 0x12, 0x34};
    static const unsigned char r3[11] = {MY_ADDR, 16, 0, 6, 0, 2, 4, 0xBE, 0xEF, 0xCA, 0xFE};
    static const unsigned char r4[6] = {MY_ADDR, 5, 0, 1, 0xFF, 0};
    static const unsigned char r5[6] = {MY_ADDR, 3, 0, 6, 0, 4};
    unsigned char i, n, k = 0;
    for (i = 0; i < 6; i++) {
        switch (i) {
        case 0: n = build(r1, 6); break;
        case 1: n = build(r2, 6); break;
        case 2: n = build(r3, 11); break;
        case 3: n = build(r4, 6); break;
        case 4: n = build(r5, 6); break;
        // The bit is flipped after the CRC was computed, so handle counts a CRC error and gives no
        // reply.
        default: n = build(r1, 6); frame[3] ^= 1; break;   /* corrupted */
        }
        handle(frame, n);
        // Only the first four replies are stored. r5's exception is still counted but is dropped
        // here.
        if (rlen && k < 4) {
            for (n = 0; n < rlen; n++)
                replies[k][n] = reply[n];
            replen[k++] = rlen;
        }
    }
    FINISH();
}
//= holding 64 00 c8 00 34 12 90 01 f4 01 58 02 ef be fe ca
//= replies 11 03 06 00 c8 01 2c 01 90 cc ac 00 00 00 00 00 11 06 00 02 12 34 27 ed 00 00 00 00 00 00 00 00 11 10 00 06 00 02 a3 59 00 00 00 00 00 00 00 00 11 85 01 82 95 00 00 00 00 00 00 00 00 00 00 00
//= replen 0b 08 08 05
//= crc_errors 01
//= exceptions 02
