/* Bit variables in every place a small controller's code puts them:
   set from masks and wider values (their truth), inverted, compared,
   handed to functions and returned, added and shifted into bytes, in
   conditions and conditional expressions, next to a _Bool whose
   arithmetic (+=, --) keeps it 0 or 1. */
//chips 12F509 16F505 16F877A
//check r
static bit a, b, c;
unsigned char r[10];
static bit pick(bit x, unsigned char v) { return x ? v & 0x80 : v & 1; }
static unsigned char cnt(bit x, bit y, bit z) { return x + y + z; }
void main(void)
{
    unsigned char v = 0x82, i;
    unsigned int w = 0x100;
    _Bool q;
    a = v & 0x80;
    b = w;
    c = w & 0xFF;
    r[0] = a << 2 | b << 1 | c;
    a ^= 1;
    b = !b;
    c = a == b;
    r[1] = a << 2 | b << 1 | c;
    r[2] = pick(1, v) + pick(0, v) * 2 + pick(a, 3) * 4;
    r[3] = cnt(v, w, 0) + cnt(a, b, c) * 16;
    for (i = 0; i < 7; i++) {
        a = !a;
        if (a && !b)
            r[4]++;
        b = a ^ b;
        r[5] = r[5] << 1 | b;
    }
    r[6] = a ? 10 : b ? 20 : 30;
    c = r[6] > 15 || (a && v);
    r[7] = c * 3 + (a | b) * 5;
    q = 0; q += 3; r[8] = q;
    q = 1; q--; q--; r[9] = q + (c & a);
    FINISH();
}
//= r 06 01 05 12 02 66 0a 08 01 02
