/* SPI mode 0 bit-banged on port pins (port C of the 12-bit core): the
   pin driven read back as the device's input, a shift register device
   model, a chip-select frame counter. */
//chips 16F877A 16F628A 16F84 16F505
//check replies clocks frames
#if defined(_16F505)
#define SCK  RC0
#define MOSI RC1
#define CS   RC2
#define PORT PORTC
#define TRIS TRISC
#else
#define SCK  RB0
#define MOSI RB1
#define CS   RB2
#define PORT PORTB
#define TRIS TRISB
#endif

static bit miso;
static unsigned char device;   /* the device's shift register */
unsigned char replies[6];
unsigned char clocks, frames;
bit last_mosi;

static unsigned char spi_xfer(unsigned char out)
{
    unsigned char i, in = 0;
    for (i = 0; i < 8; i++) {
        MOSI = (out & 0x80) ? 1 : 0;
        miso = (device & 0x80) != 0;
        SCK = 1;
        clocks++;
        device = (device << 1) | MOSI;
        in = (in << 1) | miso;
        out <<= 1;
        SCK = 0;
    }
    last_mosi = MOSI;
    return in;
}

void main(void)
{
    static const unsigned char msg[] = {0xA5, 0x3C, 0xFF, 0x00, 0x81, 0x7E};
    unsigned char i;
    TRIS = 0;
    PORT = 0;
    device = 0x5A;
    for (i = 0; i < sizeof msg; i++) {
        CS = 0;
        replies[i] = spi_xfer(msg[i] ^ i);
        CS = 1;
        frames += CS;
    }
    FINISH();
}
//= replies 5a a5 3d fd 03 85
//= clocks 30
//= frames 06
