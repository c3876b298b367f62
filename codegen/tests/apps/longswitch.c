/* Switches on wider and signed values: a dispatch on long message
   identifiers spread over the whole range, a signed int switch with
   negative cases for a temperature band, and a dense switch over a byte
   with fall-through and a default among the cases, as a jump table
   would serve it. */
//chips 16F877A 16F628A 16F887 16F505
//check kinds bands dense
static const unsigned long ids[6] = {0x18FF50E5UL, 0x0CF00400UL, 0UL, 0xFFFFFFFFUL, 0x18FF50E6UL, 0x80000000UL};
static const int temps[6] = {-40, -1, 0, 25, 85, -32768};

unsigned char kinds[6], bands[6], dense[12];

static unsigned char kind(unsigned long id)
{
    switch (id) {
    case 0x18FF50E5UL: return 'B';
    case 0x0CF00400UL: return 'E';
    case 0: return 'Z';
    case 0xFFFFFFFFUL: return 'F';
    case 0x80000000UL: return 'H';
    default: return '?';
    }
}

static unsigned char band(int t)
{
    switch (t) {
    case -40: return 1;
    case -1:
    case 0: return 2;
    case 25: return 3;
    case -32768: return 9;
    }
    return t > 50 ? 4 : 0;
}

void main(void)
{
    unsigned char i, v;
    for (i = 0; i < 6; i++) {
        kinds[i] = kind(ids[i]);
        bands[i] = band(temps[i]);
    }
    for (i = 0; i < 12; i++) {
        v = 0;
        switch (i) {
        case 0: v = 10; break;
        case 1: v = 11;
        case 2: v += 2; break;
        case 3: v = 13; break;
        default: v = 0xD0 | i; break;
        case 5: v = 15;
        case 6: v += 1;
        case 7: v += 1; break;
        case 8: v = 18; break;
        case 10: v = 20; break;
        }
        dense[i] = v;
    }
    FINISH();
}
//= kinds 42 45 5a 46 3f 48
//= bands 01 02 02 03 04 09
//= dense 0a 0d 02 0d d4 11 02 01 12 d9 14 db
