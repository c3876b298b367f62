/* Text drawn into a small monochrome frame buffer from a 5x7 font kept
   as constant column bytes, characters mapped into the font by a
   helper, and a column checksum of the result. */
//chips 16F877A 16F628A
//check fb sumcols
unsigned char fb[24];
unsigned int sumcols;

static const unsigned char font[][5] = {
    {0x3E, 0x51, 0x49, 0x45, 0x3E}, /* 0 */
    {0x00, 0x42, 0x7F, 0x40, 0x00}, /* 1 */
    {0x42, 0x61, 0x51, 0x49, 0x46}, /* 2 */
    {0x7E, 0x11, 0x11, 0x11, 0x7E}, /* A */
    {0x7F, 0x49, 0x49, 0x49, 0x36}, /* B */
    {0x00, 0x00, 0x00, 0x00, 0x00}, /* space */
};

static unsigned char glyph(char c)
{
    if (c >= '0' && c <= '2')
        return c - '0';
    if (c == 'A' || c == 'B')
        return 3 + c - 'A';
    return 5;
}

static unsigned char draw(unsigned char x, char c, unsigned char invert)
{
    const unsigned char *g = font[glyph(c)];
    unsigned char k;
    for (k = 0; k < 5 && x < sizeof fb; k++)
        fb[x++] = invert ? (unsigned char)~g[k] & 0x7F : g[k];
    if (x < sizeof fb)
        fb[x++] = 0;
    return x;
}

void main(void)
{
    const char *text = "1A 2B";
    unsigned char x = 0, i;
    while (*text) {
        x = draw(x, *text, *text == '2');
        text++;
    }
    for (i = 0; i < sizeof fb; i++)
        sumcols = (sumcols << 1) + fb[i] + (sumcols >> 15);
    FINISH();
}
//= fb 00 42 7f 40 00 00 7e 11 11 11 7e 00 00 00 00 00 00 00 3d 1e 2e 36 39 00
//= sumcols c3 b1
