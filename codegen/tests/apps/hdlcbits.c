/* An HDLC framer at the bit level as a packet radio modem has it: the
   frame check sequence (CRC-CCITT, reflected, inverted) appended low
   byte first, bits sent least significant first with a zero stuffed
   after five ones, flags around the frame, the bit stream kept in a
   byte array, then received back: flags found, stuffed zeros removed,
   an abort (seven ones) seen, and the check sequence verified. */
//chips 16F877A 16F887 16F628A
//check fcs nbits stuffed rxlen rxok aborts
#define FLAG 0x7E

unsigned int fcs;
unsigned int nbits;
unsigned char stuffed;
unsigned char rxlen;
unsigned char rxok;
unsigned char aborts;

static unsigned char stream[40];

static unsigned int crc_x25(const unsigned char *p, unsigned char n)
{
    unsigned int crc = 0xFFFF;
    unsigned char i;
    while (n--) {
        crc ^= *p++;
        for (i = 0; i < 8; i++)
            crc = crc & 1 ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    return ~crc;
}

static void put_bit(unsigned char b)
{
    if (b)
        stream[nbits >> 3] |= 1 << (nbits & 7);
    else
        stream[nbits >> 3] &= ~(1 << (nbits & 7));
    nbits++;
}

static unsigned char get_bit(unsigned int k)
{
    return (stream[k >> 3] >> (k & 7)) & 1;
}

static void send_byte(unsigned char v, bit stuff, unsigned char *ones)
{
    unsigned char i, b;
    for (i = 0; i < 8; i++, v >>= 1) {
        b = v & 1;
        put_bit(b);
        if (!stuff)
            continue;
        if (b && ++*ones == 5) {
            put_bit(0);
            stuffed++;
            *ones = 0;
        } else if (!b) {
            *ones = 0;
        }
    }
}

static void send_frame(const unsigned char *p, unsigned char n)
{
    unsigned char ones = 0, i;
    fcs = crc_x25(p, n);
    send_byte(FLAG, 0, &ones);
    for (i = 0; i < n; i++)
        send_byte(p[i], 1, &ones);
    send_byte((unsigned char)fcs, 1, &ones);
    send_byte(fcs >> 8, 1, &ones);
    send_byte(FLAG, 0, &ones);
}

static void receive(unsigned int total)
{
    unsigned char frame[20];
    unsigned char shift = 0, ones = 0, cur = 0, nb = 0, n = 0, b;
    bit in = 0;
    unsigned int k;
    for (k = 0; k < total; k++) {
        b = get_bit(k);
        shift = shift >> 1 | b << 7;
        if (b) {
            if (++ones == 7) {
                aborts++;
                in = 0;
            }
        } else {
            if (ones == 5) {         /* a stuffed zero, or part of a flag */
                ones = 0;
                continue;
            }
            ones = 0;
        }
        if (shift == FLAG && !b) {
            if (in && n >= 3) {
                /* the seven flag bits before this one went in as data: drop them */
                rxlen = n;
                rxok = crc_x25(frame, n - 2) == (frame[n - 2] | (unsigned int)frame[n - 1] << 8);
            }
            in = 1;
            n = nb = cur = 0;
            continue;
        }
        if (!in)
            continue;
        cur = cur >> 1 | b << 7;
        if (++nb == 8) {
            if (n < sizeof frame)
                frame[n++] = cur;
            nb = 0;
        }
    }
}

void main(void)
{
    static const unsigned char msg[] = { 0x82, 0xA0, 0xFF, 0x7E, 0x1F, 0xF8, 0x3E };
    unsigned char i;
    send_frame(msg, sizeof msg);
    for (i = 0; i < 8; i++)
        put_bit(1);                 /* an abort after the frame */
    receive(nbits);
    FINISH();
}
//= fcs 2e 19
//= nbits 65 00
//= stuffed 05
//= rxlen 09
//= rxok 01
//= aborts 01
