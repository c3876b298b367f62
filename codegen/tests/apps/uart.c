/* A software UART's transmitter framed into a bit stream (start, 8 data
   bits LSB first, even parity, stop) and its receiver decoding it again. */
//chips 16F877A 16F628A 16F505 12F509
//check stream nbits decoded parity_errors framing_errors
unsigned char stream[12];
unsigned char nbits;
unsigned char decoded[3];
unsigned char parity_errors, framing_errors;

static void put_bit(unsigned char b)
{
    if (b) stream[nbits >> 3] |= 1 << (nbits & 7);
    nbits++;
}

static unsigned char get_bit(unsigned char n)
{
    return (stream[n >> 3] >> (n & 7)) & 1;
}

static void tx(unsigned char c)
{
    static bit parity, b;
    unsigned char i;
    parity = 0;
    put_bit(0);
    for (i = 0; i < 8; i++) {
        b = c & 1;
        parity ^= b;
        put_bit(b);
        c >>= 1;
    }
    put_bit(parity);
    put_bit(1);
}

static unsigned char rx(unsigned char at)
{
    unsigned char c = 0, i;
    static bit parity;
    parity = 0;
    if (get_bit(at)) framing_errors++;
    for (i = 0; i < 8; i++) {
        c >>= 1;
        if (get_bit(at + 1 + i)) { c |= 0x80; parity = !parity; }
    }
    if (parity != get_bit(at + 9)) parity_errors++;
    if (!get_bit(at + 10)) framing_errors++;
    return c;
}

void main(void)
{
    tx('Z');
    tx(0x00);
    tx(0xB7);
    stream[2] ^= 0x08;   /* one bit of the second character flipped */
    decoded[0] = rx(0);
    decoded[1] = rx(11);
    decoded[2] = rx(22);
    FINISH();
}
//= stream b4 04 a8 5b 01 00 00 00 00 00 00 00
//= nbits 21
//= decoded 5a 80 b7
//= parity_errors 01
//= framing_errors 00
