/* Signed chars as calibration offsets and deltas: sign extension into
   ints and longs, halving by shifts, the absolute value of -128,
   comparisons against unsigned chars, negative indices through a
   pointer, and saturating addition. */
//chips 16F877A 16F628A 16F505
//check ext lext halves absval cmps neigh sat
static const signed char offs[6] = {-128, -1, 0, 1, 127, -77};
int ext[6];
long lext[2];
signed char halves[6];
unsigned char absval[6];
unsigned char cmps;
signed char neigh[3];
signed char sat[4];

static signed char sat_add(signed char a, signed char b)
{
    int s = a + b;
    return s > 127 ? 127 : s < -128 ? -128 : (signed char)s;
}

void main(void)
{
    static signed char line[5] = {10, -20, 30, -40, 50};
    signed char *p = &line[3];
    unsigned char u = 200, i;
    signed char s;
    for (i = 0; i < 6; i++) {
        s = offs[i];
        ext[i] = s * 3;
        halves[i] = s >> 1;
        absval[i] = (unsigned char)(s < 0 ? -s : s);
    }
    lext[0] = offs[0];
    lext[1] = (long)offs[5] << 20;
    s = -1;
    if (s < u) cmps |= 1;
    if ((unsigned char)s > u) cmps |= 2;
    if (s == 0xFF) cmps |= 4;
    if ((unsigned char)s == 0xFF) cmps |= 8;
    if (offs[0] < offs[1]) cmps |= 16;
    neigh[0] = p[-1];
    neigh[1] = p[-3];
    neigh[2] = *(p - 2) + p[1];
    sat[0] = sat_add(100, 100);
    sat[1] = sat_add(-100, -100);
    sat[2] = sat_add(-128, 127);
    sat[3] = sat_add(offs[5], offs[0] + 60);
    FINISH();
}
//= ext 80 fe fd ff 00 00 03 00 7d 01 19 ff
//= lext 80 ff ff ff 00 00 30 fb
//= halves c0 ff 00 00 3f d9
//= absval 80 01 00 01 7f 4d
//= cmps 1b
//= neigh 1e 0a 1e
//= sat 7f 80 ff 80
