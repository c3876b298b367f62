/* A strip of addressable LEDs: colours as structures, a rainbow from a
   hue wheel in six sectors, a global brightness applied with rounding,
   the colour order of the strip (green first) chosen through a table of
   member offsets, and the bit stream of each byte MSB first as the
   pulse widths a timer would send (2 for a 0, 5 for a 1). */
//chips 16F877A 16F628A
//check wire pulses checksum
#include <stddef.h>

typedef struct { unsigned char r, g, b; } rgb_t;
#define NLED 6

static rgb_t wheel(unsigned char pos)
{
    rgb_t c;
    unsigned char sector = pos / 43, rem = (pos - sector * 43) * 6;
    unsigned char up = rem, down = 255 - rem;
    switch (sector) {
    case 0: c.r = 255; c.g = up; c.b = 0; break;
    case 1: c.r = down; c.g = 255; c.b = 0; break;
    case 2: c.r = 0; c.g = 255; c.b = up; break;
    case 3: c.r = 0; c.g = down; c.b = 255; break;
    case 4: c.r = up; c.g = 0; c.b = 255; break;
    default: c.r = 255; c.g = 0; c.b = down; break;
    }
    return c;
}

static unsigned char dim(unsigned char v, unsigned char level)
{
    return (unsigned char)(((unsigned int)v * level + 127) / 255);
}

static const unsigned char order[3] = {offsetof(rgb_t, g), offsetof(rgb_t, r), offsetof(rgb_t, b)};

unsigned char wire[NLED * 3];
unsigned char pulses[8];
unsigned int checksum;

void main(void)
{
    rgb_t strip[NLED];
    unsigned char i, k, m;
    for (i = 0; i < NLED; i++) {
        rgb_t c = wheel((unsigned char)(i * 43 + 10));
        c.r = dim(c.r, 96);
        c.g = dim(c.g, 96);
        c.b = dim(c.b, 96);
        strip[i] = c;
    }
    for (i = 0; i < NLED; i++)
        for (k = 0; k < 3; k++)
            wire[i * 3 + k] = ((const unsigned char *)&strip[i])[order[k]];
    k = 0;
    for (i = 0; i < sizeof wire; i++)
        for (m = 0x80; m; m >>= 1) {
            unsigned char width = wire[i] & m ? 5 : 2;
            checksum += width * (i + 1);
            if (i == 1)
                pulses[k++ & 7] = width;
        }
    FINISH();
}
//= wire 17 60 00 60 49 00 60 00 17 49 00 60 00 17 60 00 60 49
//= pulses 02 05 05 02 02 02 02 02
//= checksum 4f 0e
