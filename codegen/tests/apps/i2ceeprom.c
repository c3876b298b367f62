/* A bit-banged I2C master talking to a serial EEPROM that is simulated
   on the other side of the two lines: the master drives SCL and SDA
   through open-drain helpers, the device model watches each change for
   start, stop, its address byte, acknowledges, and a random read or a
   page write. The master writes a page, reads it back at random and
   sequentially, and addresses a device that is absent. */
//chips 16F877A 16F887 16F628A
//check readback naks ack_log nlog
static unsigned char scl = 1, sda_m = 1, sda_s = 1;
#define SDA (sda_m & sda_s)

/* the slave: a 24C02 at address 0x50 */
static unsigned char mem[32];
static unsigned char mode, shreg, nbits, ptr, master_ack, last_sda = 1;
enum { S_IDLE, S_ADDR, S_WORD, S_DATA, S_TXSTART, S_TX, S_IGNORE };

unsigned char readback[8];
unsigned char naks;
unsigned char ack_log[6];
unsigned char nlog;

/* a whole byte received: nonzero to acknowledge it */
static unsigned char slave_byte(void)
{
    switch (mode) {
    case S_ADDR:
        if ((shreg >> 1) != 0x50) {
            mode = S_IGNORE;
            return 0;
        }
        mode = shreg & 1 ? S_TXSTART : S_WORD;
        return 1;
    case S_WORD:
        ptr = shreg & 31;
        mode = S_DATA;
        return 1;
    case S_DATA:
        mem[ptr] = shreg;
        ptr = (ptr & ~7) | ((ptr + 1) & 7);     /* wraps in an 8-byte page */
        return 1;
    }
    return 0;
}

static void slave_load(void)
{
    shreg = mem[ptr];
    ptr = (ptr + 1) & 31;
    sda_s = shreg >> 7;
    nbits = 0;
}

static void bus_changed(unsigned char old_scl)
{
    unsigned char sda = SDA;
    if (scl && old_scl) {
        if (sda != last_sda) {                  /* start or stop */
            mode = sda ? S_IDLE : S_ADDR;
            nbits = 0;
            sda_s = 1;
        }
    } else if (scl == old_scl || mode == S_IDLE || mode == S_IGNORE) {
        /* data set up while the clock is low, or not addressed */
    } else if (scl) {                           /* rising edge: sample */
        if (nbits < 8) {
            if (mode != S_TX)
                shreg = shreg << 1 | sda;
            nbits++;
        } else {
            if (mode == S_TX)
                master_ack = !sda;
            nbits = 9;
        }
    } else if (nbits == 8) {                    /* falling edge after a byte */
        if (mode == S_TX)
            sda_s = 1;
        else if (slave_byte())
            sda_s = 0;
    } else if (nbits == 9) {                    /* falling edge after the ack */
        sda_s = 1;
        nbits = 0;
        if (mode == S_TXSTART) {
            mode = S_TX;
            slave_load();
        } else if (mode == S_TX) {
            if (master_ack)
                slave_load();
            else
                mode = S_IGNORE;
        }
    } else if (mode == S_TX && nbits) {
        sda_s = (shreg >> (8 - nbits - 1)) & 1;
    }
    last_sda = SDA;
}

static void set_scl(unsigned char v) { unsigned char o = scl; scl = v; bus_changed(o); }
static void set_sda(unsigned char v) { sda_m = v; bus_changed(scl); }

static void i2c_start(void) { set_sda(1); set_scl(1); set_sda(0); set_scl(0); }
static void i2c_stop(void) { set_sda(0); set_scl(1); set_sda(1); }

static unsigned char i2c_write(unsigned char b)
{
    unsigned char i, ack;
    for (i = 0; i < 8; i++) {
        set_sda(b >> 7);
        b <<= 1;
        set_scl(1);
        set_scl(0);
    }
    set_sda(1);
    set_scl(1);
    ack = !SDA;
    set_scl(0);
    if (nlog < sizeof ack_log * 8) {
        if (ack)
            ack_log[nlog >> 3] |= 1 << (nlog & 7);
        nlog++;
    }
    return ack;
}

static unsigned char i2c_read(unsigned char ack)
{
    unsigned char i, b = 0;
    set_sda(1);
    for (i = 0; i < 8; i++) {
        set_scl(1);
        b = b << 1 | SDA;
        set_scl(0);
    }
    set_sda(!ack);
    set_scl(1);
    set_scl(0);
    set_sda(1);
    return b;
}

void main(void)
{
    unsigned char i;
    i2c_start();
    if (!i2c_write(0x50 << 1)) naks++;
    if (!i2c_write(0x09)) naks++;
    for (i = 0; i < 9; i++)                 /* one more than the page: wraps */
        if (!i2c_write(0xA0 + i)) naks++;
    i2c_stop();

    i2c_start();                            /* random read of byte 12 */
    i2c_write(0xA0);
    i2c_write(12);
    i2c_start();
    i2c_write(0xA1);
    readback[0] = i2c_read(0);
    i2c_stop();

    i2c_start();                            /* sequential read from 8 */
    i2c_write(0xA0);
    i2c_write(8);
    i2c_start();
    i2c_write(0xA1);
    for (i = 1; i < 8; i++)
        readback[i] = i2c_read(i < 7);
    i2c_stop();

    i2c_start();
    if (!i2c_write(0x57 << 1)) naks++;      /* nobody there */
    i2c_stop();
    FINISH();
}
//= readback a3 a7 a8 a1 a2 a3 a4 a5
//= naks 01
//= ack_log ff ff 01 00 00 00
//= nlog 12
