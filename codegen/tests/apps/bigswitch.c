/* A key-code translator written as one long switch over sparse and
   dense codes (the kind a keypad or remote driver has), called for
   every code 0-255 with the results folded into checks, so that each
   case and the default are reached. */
//chips 12F509 16F505 16F684 16F716
//check sum hits xr
unsigned int sum;
unsigned char hits, xr;

static unsigned char xlate(unsigned char c)
{
    switch (c) {
    case 0: return '0';
    case 1: return '1';
    case 2: return '2';
    case 3: return '3';
    case 4: return '4';
    case 5: return '5';
    case 6: return '6';
    case 7: return '7';
    case 8: return '8';
    case 9: return '9';
    case 0x10: return 'U';
    case 0x11: return 'D';
    case 0x12: return 'L';
    case 0x13: return 'R';
    case 0x20: return 'M';
    case 0x40: return 'P';
    case 0x41: return 'Q';
    case 0x80: return 'X';
    case 0xC0: return 'Y';
    case 0xFE: return 'Z';
    case 0xFF: return '!';
    default: return 0;
    }
}

void main(void)
{
    unsigned char c = 0, r;
    do {
        r = xlate(c);
        if (r) {
            hits++;
            sum += r * (c + 1);
            xr ^= r + c;
        }
    } while (++c);
    FINISH();
}
//= sum 49 3f
//= hits 15
//= xr df
