/* Comparisons and selections on mixed types: signed and unsigned longs,
   ternaries choosing between char and long, abs and sign, minimum and
   maximum through macros, a switch on an int with negative cases. */
//chips 16F877A 16F628A
//check bits mins maxs absv signs sel sw
#define MIN(a, b) ((a) < (b) ? (a) : (b))
#define MAX(a, b) ((a) > (b) ? (a) : (b))
unsigned int bits;
long mins, maxs;
unsigned long absv;
signed char signs[4];
long sel;
unsigned char sw;

static signed char sign(long v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

void main(void)
{
    long a = -100000L, b = 99999L;
    unsigned long ua = 3000000000UL, ub = 5;
    int i = -1;
    unsigned char c = 250;
    signed char sc = -128;
    static const int keys[5] = {-2, 0, 300, -32768, 7};
    unsigned char k;
    bits = 0;
    if (a < b) bits |= 1;
    if (ua > ub) bits |= 2;
    if ((unsigned long)a > ua) bits |= 4;
    if (i < c) bits |= 8;
    if (sc < i) bits |= 16;
    if (a <= -100000L) bits |= 32;
    if (b >= 100000L) bits |= 64;
    if (ua >= 3000000000UL && ub != 4) bits |= 128;
    if (c == 250 && !(sc > 0)) bits |= 256;
    mins = MIN(a, (long)c) + MIN(b, 5L);
    maxs = MAX(ua, ub) > 10 ? MAX(a, b) : 0;
    absv = (unsigned long)(a < 0 ? -a : a) + (sc < 0 ? -sc : sc);
    signs[0] = sign(a);
    signs[1] = sign(b);
    signs[2] = sign(0);
    signs[3] = sign(sc);
    sel = c > 200 ? (long)sc : a;
    sel += i ? c : -1;
    for (k = 0; k < 5; k++)
        switch (keys[k]) {
        case -32768: sw += 1; break;
        case -2: sw += 10; break;
        case 0: sw += 20; break;
        case 300: sw += 40; break;
        default: sw += 80; break;
        }
    FINISH();
}
//= bits bf 01
//= mins 65 79 fe ff
//= maxs 9f 86 01 00
//= absv 20 87 01 00
//= signs ff 01 00 ff
//= sel 7a 00 00 00
//= sw 97
