/* A software UART at 9600 baud on RB7 with delay loops for the bit
   time (104 us at 4 MHz), printf through putch, each line level sampled
   back from the port in the middle of its bit and the frames decoded
   again, 8N1 with the line idle high. */
//chips 16F877A 16F628A
//options -D_XTAL_FREQ=4000000
//check text ntext frames bad
#include <stdio.h>
#define TX RB7
char text[20];
unsigned char ntext;
unsigned char frames, bad;
static unsigned char sampled[3];
static unsigned char nbit;

static void line(unsigned char level)
{
    TX = level;
    __delay_us(52);
    /* the receiver's sample in the middle of the bit */
    if (nbit < 24) {
        if (RB7)
            sampled[nbit >> 3] |= 1 << (nbit & 7);
        else
            sampled[nbit >> 3] &= ~(1 << (nbit & 7));
    }
    nbit++;
    __delay_us(52);
}

static void frame_done(void)
{
    /* start bit low, eight data bits LSB first, stop bit high */
    unsigned char c = (unsigned char)((sampled[0] >> 1) | (sampled[1] << 7));
    frames++;
    if ((sampled[0] & 1) || !(sampled[1] & 2))
        bad++;
    else if (ntext < sizeof text - 1)
        text[ntext++] = c;
}

void putch(char c)
{
    unsigned char i;
    nbit = 0;
    line(0);
    for (i = 0; i < 8; i++) {
        line(c & 1);
        c >>= 1;
    }
    line(1);
    frame_done();
}

void main(void)
{
    int t = -12;
    TRISB = 0x7F;
    TX = 1;
    printf("OK %d,%x\r\n", t, 0xBEEF);
    FINISH();
}
//= text 4f 4b 20 2d 31 32 2c 62 65 65 66 0d 0a 00 00 00 00 00 00 00
//= ntext 0d
//= frames 0d
//= bad 00
