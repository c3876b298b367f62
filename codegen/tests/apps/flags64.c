/* Sixty-four status flags of a controller kept in eight bytes, set,
   cleared, toggled and tested through macros on a flag number, counted
   by a nibble popcount table, the first set flag found, and groups of
   flags moved between two sets by masks built at run time. */
//chips 16F877A 16F628A 16F690 16F88 16F887
//check flags other count first snapshot moved
#define NFLAGS 64
#define FLAG_BYTE(n) ((n) >> 3)
#define FLAG_MASK(n) (1U << ((n) & 7))
#define FLAG_SET(s, n) ((s)[FLAG_BYTE(n)] |= FLAG_MASK(n))
#define FLAG_CLR(s, n) ((s)[FLAG_BYTE(n)] &= ~FLAG_MASK(n))
#define FLAG_FLIP(s, n) ((s)[FLAG_BYTE(n)] ^= FLAG_MASK(n))
#define FLAG_TEST(s, n) (((s)[FLAG_BYTE(n)] & FLAG_MASK(n)) != 0)

unsigned char flags[8];
unsigned char other[8];
unsigned char count;
signed char first;
unsigned char snapshot[4];
unsigned char moved;

static const unsigned char nib_pop[16] = { 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4 };

static unsigned char popcount(const unsigned char *s)
{
    unsigned char n = 0, i;
    for (i = 0; i < 8; i++)
        n += nib_pop[s[i] & 15] + nib_pop[s[i] >> 4];
    return n;
}

static signed char first_set(const unsigned char *s)
{
    unsigned char i, b;
    for (i = 0; i < NFLAGS; i++)
        if (FLAG_TEST(s, i))
            return i;
    return -1;
}

static unsigned char move_range(unsigned char *to, unsigned char *from, unsigned char lo, unsigned char hi)
{
    unsigned char n = 0, i;
    for (i = lo; i <= hi; i++)
        if (FLAG_TEST(from, i)) {
            FLAG_CLR(from, i);
            FLAG_SET(to, i);
            n++;
        }
    return n;
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < NFLAGS; i += 3)
        FLAG_SET(flags, i);
    for (i = 1; i < NFLAGS; i += 7)
        FLAG_FLIP(flags, i);
    FLAG_CLR(flags, 0);
    FLAG_CLR(flags, 63);
    snapshot[0] = popcount(flags);
    snapshot[1] = first_set(flags);
    snapshot[2] = FLAG_TEST(flags, 22) << 1 | FLAG_TEST(flags, 21);
    moved = move_range(other, flags, 10, 40);
    snapshot[3] = first_set(other);
    count = popcount(flags) + popcount(other);
    first = first_set(flags);
    FINISH();
}
//= flags 4a 03 00 00 00 2c 4d 10
//= other 00 10 64 69 82 00 00 00
//= count 17
//= first 01
//= snapshot 17 01 03 0c
//= moved 0a
