/* A CRC-8 routine shared by the interrupt and main: the interrupt runs
   it over the receive buffer it fills, main over a constant message and
   over a RAM copy, each through a pointer parameter, and a 16-bit sum
   helper both call too. */
//chips 16F877A 16F628A
//check isr_crc main_crc sums blocks
volatile unsigned char rxbuf[8];
volatile unsigned char rxn;
volatile unsigned char isr_crc[3];
volatile unsigned char blocks;
unsigned char main_crc[2];
unsigned int sums[2];
volatile unsigned int isr_sum;

static unsigned char crc8(const unsigned char *p, unsigned char n)
{
    unsigned char crc = 0, i;
    while (n--) {
        crc ^= *p++;
        for (i = 0; i < 8; i++)
            crc = crc & 0x80 ? (unsigned char)(crc << 1) ^ 0x07 : (unsigned char)(crc << 1);
    }
    return crc;
}

static unsigned int sum16(unsigned int acc, unsigned char v)
{
    return (acc << 1 | acc >> 15) + v;
}

void interrupt on_int(void)
{
    if (INTF) {
        INTF = 0;
        rxbuf[rxn] = (unsigned char)(rxn * 29 + blocks);
        isr_sum = sum16(isr_sum, rxbuf[rxn]);
        if (++rxn == sizeof rxbuf) {
            if (blocks < 3)
                isr_crc[blocks] = crc8((const unsigned char *)rxbuf, sizeof rxbuf);
            blocks++;
            rxn = 0;
        }
    }
}

#ifdef HOST
#define RAISE() (INTF = 1, on_int())
#else
#define RAISE() do { INTF = 1; while (INTF) continue; } while (0)
#endif

void main(void)
{
    static const unsigned char msg[] = "123456789";
    unsigned char copy[9], i;
    INTE = 1;
    GIE = 1;
    for (i = 0; i < 20; i++)
        RAISE();
    for (i = 0; i < 9; i++) {
        copy[i] = msg[i] ^ 0x20;
        sums[0] = sum16(sums[0], copy[i]);
    }
    main_crc[0] = crc8(msg, 9);
    main_crc[1] = crc8(copy, 9);
    GIE = 0;
    sums[1] = isr_sum;
    FINISH();
}
//= isr_crc e1 26 00
//= main_crc f4 aa
//= sums e5 23 be 82
//= blocks 02
