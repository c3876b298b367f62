/* Switches of the kinds a protocol handler and a menu contain: on a
   signed char with negative cases, on an int with cases far apart, on a
   long command word, a switch in a loop with continue and break, cases
   sharing code by falling through, a default in the middle, and a
   nested switch. */
//chips 16F877A 16F887 16F628A 16F690 16F88
//check a b c d trace
unsigned char a[9];
unsigned char b[7];
unsigned char c[6];
unsigned int d;
unsigned char trace[12];

static unsigned char on_delta(signed char v)
{
    switch (v) {
    case -128: return 1;
    case -3: case -2: return 2;
    case -1: return 3;
    default: return 9;
    case 0: return 4;
    case 1: case 2:
    case 3: return 5;
    case 127: return 6;
    }
}

static unsigned char on_int(int v)
{
    switch (v) {
    case -30000: return 1;
    case -1: return 2;
    case 100: return 3;
    case 101: return 4;
    case 1000: return 5;
    case 30000: return 6;
    }
    return 0;
}

static unsigned char on_long(unsigned long cmd)
{
    unsigned char r = 0;
    switch (cmd) {
    case 0x52455345UL:             /* "RESE" */
        r = 10;
        /* fall through */
    case 0x53544F50UL:             /* "STOP" */
        r += 1;
        break;
    case 0x474F0000UL:
        switch ((unsigned char)cmd) {
        case 0: r = 20; break;
        default: r = 21;
        }
        break;
    case 0x00010000UL:
        r = 30;
        break;
    case 0xFFFFFFFFUL:
        r = 40;
        break;
    default:
        r = 99;
    }
    return r;
}

void main(void)
{
    static const signed char ds[9] = { -128, -3, -2, -1, 0, 3, 4, 127, -4 };
    static const int is[7] = { -30000, -1, 100, 101, 1000, 30000, 999 };
    static const unsigned long ls[6] = { 0x52455345UL, 0x53544F50UL, 0x474F0000UL, 0x10000UL, 0xFFFFFFFFUL, 0x474F0001UL };
    static const char script[] = "ab1cx2dd!e3";
    unsigned char i, t = 0;
    for (i = 0; i < 9; i++) a[i] = on_delta(ds[i]);
    for (i = 0; i < 7; i++) b[i] = on_int(is[i]);
    for (i = 0; i < 6; i++) c[i] = on_long(ls[i]);
    for (i = 0; script[i]; i++) {
        switch (script[i]) {
        case 'a': case 'b':
            d += 1;
            continue;
        case 'c':
            d *= 3;
            break;
        case 'd':
            d <<= 2;
            /* fall through */
        case 'e':
            d ^= 0x55;
            break;
        case '!':
            trace[t++] = 0xEE;
            continue;
        default:
            if (script[i] >= '0' && script[i] <= '9') {
                d += (script[i] - '0') * 100;
                break;
            }
            trace[t++] = 0xDD;
            continue;
        }
        trace[t++] = (unsigned char)d;
    }
    FINISH();
}
//= a 01 02 02 03 04 05 09 06 09
//= b 01 02 03 04 05 06 00
//= c 0b 01 14 1e 28 63
//= d 20 20
//= trace 66 32 dd fa bd a1 ee f4 20 00 00 00
