/* A 64-bit allocation bitmap kept in bytes: set, clear and test by bit
   number, the first free bit found, a run of free bits allocated, and
   population counts by a nibble table. */
//chips 16F877A 16F628A 16F505 12F509
//check map firstfree runat pop
unsigned char map[8];
unsigned char firstfree, runat, pop;

static void set_bit(unsigned char n) { map[n >> 3] |= 1 << (n & 7); }
static void clear_bit(unsigned char n) { map[n >> 3] &= ~(1 << (n & 7)); }
static unsigned char test_bit(unsigned char n) { return (map[n >> 3] >> (n & 7)) & 1; }

static unsigned char first_free(void)
{
    unsigned char i;
    for (i = 0; i < 64; i++)
        if (!test_bit(i))
            return i;
    return 0xFF;
}

static unsigned char alloc_run(unsigned char len)
{
    unsigned char start, k;
    for (start = 0; start + len <= 64; start++) {
        for (k = 0; k < len; k++)
            if (test_bit(start + k))
                break;
        if (k == len) {
            for (k = 0; k < len; k++)
                set_bit(start + k);
            return start;
        }
    }
    return 0xFF;
}

static const unsigned char nibble_pop[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

void main(void)
{
    unsigned char i;
    for (i = 0; i < 20; i++)
        set_bit(i * 3 % 23);
    clear_bit(0);
    clear_bit(9);
    set_bit(63);
    firstfree = first_free();
    runat = alloc_run(5);
    for (i = 0; i < 8; i++)
        pop += nibble_pop[map[i] & 15] + nibble_pop[map[i] >> 4];
    FINISH();
}
//= map fe bd ed 0f 00 00 00 80
//= firstfree 00
//= runat 17
//= pop 18
