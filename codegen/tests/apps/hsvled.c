/* An RGB LED strip's frame buffer: colours from hue, saturation and
   value by the integer six-sector method, a gamma table in program
   memory, the bytes stored in the strip's green-red-blue order, a
   brightness scale by (v * (b + 1)) >> 8, and a rainbow across the strip. */
//chips 16F877A 16F628A
//check strip checksum
#define LEDS 8
struct rgb { unsigned char r, g, b; };
static const unsigned char gamma8[32] = {
    0, 0, 1, 1, 2, 3, 4, 6, 8, 10, 13, 16, 19, 23, 27, 32,
    37, 42, 48, 54, 61, 68, 76, 84, 93, 102, 112, 122, 133, 145, 157, 170,
};
unsigned char strip[LEDS * 3];
unsigned int checksum;

static struct rgb hsv(unsigned int hue, unsigned char sat, unsigned char val)
{
    struct rgb c;
    unsigned char sector = (unsigned char)(hue / 256) % 6;
    unsigned char frac = (unsigned char)hue;
    unsigned char p = (unsigned int)val * (255 - sat) >> 8;
    unsigned char q = (unsigned int)val * (255 - (((unsigned int)sat * frac) >> 8)) >> 8;
    unsigned char t = (unsigned int)val * (255 - (((unsigned int)sat * (255 - frac)) >> 8)) >> 8;
    switch (sector) {
    case 0: c.r = val; c.g = t; c.b = p; break;
    case 1: c.r = q; c.g = val; c.b = p; break;
    case 2: c.r = p; c.g = val; c.b = t; break;
    case 3: c.r = p; c.g = q; c.b = val; break;
    case 4: c.r = t; c.g = p; c.b = val; break;
    default: c.r = val; c.g = p; c.b = q; break;
    }
    return c;
}

static unsigned char scale(unsigned char v, unsigned char bright)
{
    return (unsigned char)(((unsigned int)v * (bright + 1)) >> 8);
}

static void set_led(unsigned char i, struct rgb c, unsigned char bright)
{
    unsigned char *p = &strip[i * 3];
    p[0] = gamma8[scale(c.g, bright) >> 3];
    p[1] = gamma8[scale(c.r, bright) >> 3];
    p[2] = gamma8[scale(c.b, bright) >> 3];
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < LEDS; i++)
        set_led(i, hsv((unsigned int)i * 1536u / LEDS + 40, 255 - i * 20, 255), 200 - i * 10);
    for (i = 0; i < sizeof strip; i++)
        checksum = (checksum << 1 | checksum >> 15) + strip[i];
    FINISH();
}
//= strip 01 66 00 44 54 00 4c 0a 01 44 02 10 2a 04 3d 08 06 30 08 1b 2a 08 25 17
//= checksum 17 d7
