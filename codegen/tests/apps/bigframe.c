/* Functions whose locals together are larger than a bank: a 90-byte
   history and 20 ints, and a nested call with an 80-byte array of its own. */
//chips 16F877A
//check sum_a sum_b peak at weighted
unsigned int sum_a, sum_b;
unsigned char peak, at;
long weighted;

static unsigned int smooth(unsigned char seed)
{
    unsigned char buf[80];
    unsigned int s = 0;
    unsigned char i;
    for (i = 0; i < sizeof buf; i++)
        buf[i] = (unsigned char)(seed * i + (i >> 2));
    for (i = 1; i < sizeof buf - 1; i++)
        s += (buf[i - 1] + 2 * buf[i] + buf[i + 1]) >> 2;
    return s;
}

static void history(void)
{
    unsigned char h[90];
    int w[20];
    unsigned char i;
    for (i = 0; i < 90; i++)
        h[i] = (unsigned char)(i * 7 + 3) ^ (i >> 3);
    for (i = 0; i < 90; i++)
        if (h[i] > peak) { peak = h[i]; at = i; }
    for (i = 0; i < 20; i++)
        w[i] = (int)h[i * 4] - 128;
    for (i = 0; i < 20; i++)
        weighted += (long)w[i] * (i + 1);
    sum_b = smooth(h[5]);
}

void main(void)
{
    sum_a = smooth(3);
    history();
    FINISH();
}
//= sum_a ad 26
//= sum_b 28 26
//= peak fc
//= at 23
//= weighted 3b 0c 00 00
