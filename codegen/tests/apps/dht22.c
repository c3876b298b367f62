/* A DHT22 humidity sensor's single-wire reply decoded from pulse
   widths: 40 high times (26-28 us a zero, 70 us a one) turned into
   five bytes, the checksum compared, the humidity and the temperature
   in tenths with its sign bit, and a dew-point estimate in integers. */
//chips 16F877A 16F628A
//check bytes humidity temp ok dew
static const unsigned char frames[3][5] = {
    {0x02, 0x8C, 0x01, 0x5F, 0xEE},   /* 65.2 %, 35.1 C */
    {0x01, 0x90, 0x80, 0x65, 0x76},   /* 40.0 %, -10.1 C */
    {0x03, 0x20, 0x00, 0xC8, 0x00},   /* bad checksum */
};
unsigned char bytes[5];
unsigned int humidity[3];
int temp[3];
unsigned char ok;
int dew[3];

static unsigned char widths[40];

/* the sensor's pulses for a frame, as a capture routine measures them */
static void make_widths(const unsigned char *f)
{
    unsigned char i;
    for (i = 0; i < 40; i++)
        widths[i] = (f[i >> 3] & (0x80 >> (i & 7))) ? 68 + (i % 5) : 24 + (i % 4);
}

static unsigned char decode(void)
{
    unsigned char i;
    for (i = 0; i < 5; i++)
        bytes[i] = 0;
    for (i = 0; i < 40; i++) {
        bytes[i / 8] <<= 1;
        if (widths[i] > 48)
            bytes[i / 8] |= 1;
    }
    return (unsigned char)(bytes[0] + bytes[1] + bytes[2] + bytes[3]) == bytes[4];
}

void main(void)
{
    unsigned char k;
    for (k = 0; k < 3; k++) {
        make_widths(frames[k]);
        if (decode())
            ok |= 1 << k;
        humidity[k] = (unsigned int)bytes[0] << 8 | bytes[1];
        temp[k] = (int)((unsigned int)(bytes[2] & 0x7F) << 8 | bytes[3]);
        if (bytes[2] & 0x80)
            temp[k] = -temp[k];
        /* the simple rule: Td = T - (100 - RH) / 5, in tenths */
        dew[k] = temp[k] - (int)((1000 - (long)humidity[k]) / 5);
    }
    FINISH();
}
//= bytes 03 20 00 c8 00
//= humidity 8c 02 90 01 20 03
//= temp 5f 01 9b ff c8 00
//= ok 03
//= dew 1a 01 23 ff a0 00
