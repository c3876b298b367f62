/* A bit-banged I2C master on port B (SCL on RB0, SDA on RB1, open drain
   through TRIS) talking to a 24C02-style EEPROM modelled at the pins:
   start and stop conditions, bytes shifted out MSB first with the
   slave's acknowledge read back, a page write and a random read with a
   repeated start. */
//chips 16F877A 16F628A
//check readback acks naks written
#define SCL_PIN 0
#define SDA_PIN 1
#define SCL_LOW()  (TRISB &= ~(1 << SCL_PIN))
#define SCL_HIGH() do { TRISB |= (1 << SCL_PIN); slave_clock(); } while (0)
#define SDA_LOW()  (TRISB &= ~(1 << SDA_PIN))
#define SDA_HIGH() (TRISB |= (1 << SDA_PIN))

unsigned char readback[6];
unsigned char acks, naks;
unsigned char written[8];

/* the slave: it samples SDA on each rising SCL edge */
static unsigned char mem[16];
static unsigned char shift, nbits, state, addr;
static bit sda_out, reading, last_sda, prev_scl_high;

static bit sda_line(void)
{
    /* released by the master and not pulled down by the slave */
    return (TRISB & (1 << SDA_PIN)) && !sda_out;
}

static void slave_clock(void)
{
    static bit sda;
    sda = (TRISB >> SDA_PIN) & 1;
    if (nbits == 8) {
        /* the acknowledge clock */
        nbits = 0;
        if (!reading) {
            if (state == 0) {
                reading = shift & 1;
                state = 1;
            } else if (state == 1) {
                addr = shift & 15;
                state = 2;
            } else {
                mem[addr] = shift;
                addr = (addr + 1) & 15;
            }
            sda_out = 0;
        }
        return;
    }
    if (reading) {
        sda_out = !((mem[addr] >> (7 - nbits)) & 1);
        nbits++;
        if (nbits == 8) {
            addr = (addr + 1) & 15;
            sda_out = 0;
        }
        return;
    }
    shift = (shift << 1) | sda;
    nbits++;
    if (nbits == 8)
        sda_out = 1;   /* pulls SDA low for the acknowledge */
}

static void bus_start(void)
{
    SDA_HIGH();
    TRISB |= 1 << SCL_PIN;
    SDA_LOW();
    SCL_LOW();
    nbits = 0;
    state = 0;
    reading = 0;
    sda_out = 0;
}

static void bus_stop(void)
{
    SDA_LOW();
    TRISB |= 1 << SCL_PIN;
    SDA_HIGH();
}

static bit put_byte(unsigned char b)
{
    unsigned char i;
    static bit ack;
    for (i = 0; i < 8; i++) {
        if (b & 0x80) SDA_HIGH(); else SDA_LOW();
        SCL_HIGH();
        SCL_LOW();
        b <<= 1;
    }
    SDA_HIGH();
    ack = !sda_line();
    SCL_HIGH();
    SCL_LOW();
    if (ack) acks++; else naks++;
    return ack;
}

static unsigned char get_byte(unsigned char last)
{
    unsigned char i, b = 0;
    SDA_HIGH();
    for (i = 0; i < 8; i++) {
        SCL_HIGH();
        b = (b << 1) | sda_line();
        SCL_LOW();
    }
    if (last) SDA_HIGH(); else SDA_LOW();
    TRISB |= 1 << SCL_PIN;
    nbits = 0;
    SCL_LOW();
    SDA_HIGH();
    return b;
}

void main(void)
{
    static const unsigned char page[6] = {0x12, 0xA5, 0xFF, 0x00, 0x80, 0x3C};
    unsigned char i;
    PORTB = 0;
    TRISB = 0xFF;
    bus_start();
    put_byte(0xA0);
    put_byte(4);
    for (i = 0; i < 6; i++)
        put_byte(page[i]);
    bus_stop();
    bus_start();
    put_byte(0xA0);
    put_byte(5);
    bus_start();     /* repeated start, then read */
    put_byte(0xA1);
    for (i = 0; i < 6; i++)
        readback[i] = get_byte(i == 5);
    bus_stop();
    for (i = 0; i < 8; i++)
        written[i] = mem[i + 2];
    FINISH();
}
//= readback a5 ff 01 81 3d 01
//= acks 0b
//= naks 00
//= written 00 00 12 a5 ff 00 80 3c
