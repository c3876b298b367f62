/* An XMODEM-CRC receiver as a bootloader runs it: a state machine over
   incoming bytes (SOH, block number and its complement, 128 data bytes,
   the CRC-16/XMODEM high byte first), ACK or NAK answers, a repeated
   block acknowledged but not stored again, EOT ending the transfer, and
   the received blocks summed as they pass (a 128-byte buffer is more than a bank holds). */
//chips 16F877A 16F887
//check answers nanswers blocks image_sum last_byte
#define SOH 0x01
#define EOT 0x04
#define ACK 0x06
#define NAK 0x15
enum { WAIT_SOH, BLK, NBLK, DATA, CRC_HI, CRC_LO, DONE };
static unsigned char state = WAIT_SOH, blk, expect = 1, count;
static unsigned int block_sum;   /* the block's bytes, stored once it checks */
static unsigned int crc, rx_crc;
unsigned char answers[8], nanswers;
unsigned char blocks;
unsigned int image_sum;
unsigned char last_byte;

static unsigned int crc_step(unsigned int c, unsigned char b)
{
    unsigned char i;
    c ^= (unsigned int)b << 8;
    for (i = 0; i < 8; i++)
        c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
    return c;
}

static void answer(unsigned char a) { if (nanswers < sizeof answers) answers[nanswers++] = a; }

static void store(void)
{
    image_sum += block_sum;
    blocks++;
}

static void rx(unsigned char b)
{
    switch (state) {
    case WAIT_SOH:
        if (b == SOH) state = BLK;
        else if (b == EOT) { answer(ACK); state = DONE; }
        break;
    case BLK: blk = b; state = NBLK; break;
    case NBLK:
        if ((unsigned char)~b != blk) { answer(NAK); state = WAIT_SOH; break; }
        count = 0; crc = 0; block_sum = 0; state = DATA;
        break;
    case DATA:
        block_sum += b;
        if (++count == 128) last_byte = b;
        crc = crc_step(crc, b);
        if (count == 128) state = CRC_HI;
        break;
    case CRC_HI: rx_crc = (unsigned int)b << 8; state = CRC_LO; break;
    case CRC_LO:
        rx_crc |= b;
        state = WAIT_SOH;
        if (rx_crc != crc) { answer(NAK); break; }
        if (blk == expect) { store(); expect++; answer(ACK); }
        else if (blk == (unsigned char)(expect - 1)) answer(ACK);
        else { answer(NAK); state = DONE; }
        break;
    default:
        break;
    }
}

static void send_block(unsigned char n, unsigned char seed, unsigned char spoil)
{
    unsigned int c = 0;
    unsigned char i, b;
    rx(SOH); rx(n); rx(~n);
    for (i = 0; i < 128; i++) {
        b = (unsigned char)(seed + i * 7) ^ (i >> 3);
        c = crc_step(c, b);
        rx(i == 50 ? b ^ spoil : b);
    }
    rx(c >> 8); rx((unsigned char)c);
}

void main(void)
{
    send_block(1, 0x10, 0);
    send_block(2, 0x55, 0x20);   /* damaged on the line */
    send_block(2, 0x55, 0);      /* sent again */
    send_block(2, 0x55, 0);      /* our ACK was lost: a duplicate */
    rx(SOH); rx(3); rx(3);       /* bad complement */
    send_block(3, 0xA0, 0);
    rx(EOT);
    FINISH();
}
//= answers 06 15 06 06 15 06 06 00
//= nanswers 07
//= blocks 03
//= image_sum 40 bf
//= last_byte 16
