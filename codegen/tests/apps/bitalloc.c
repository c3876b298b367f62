/* A block allocator for a 64-block flash page cache: a bitmap of used
   blocks in bytes, first-fit search for a run of n free blocks, frees
   that clear the run, the largest free run after a mixed sequence of
   requests, and a fragmentation figure. */
//chips 16F877A 16F628A 16F505 16F84
//check map handles largest fails
#define NBLOCKS 64
unsigned char map[NBLOCKS / 8];
signed char handles[10];
unsigned char largest, fails;

#define TEST(i) (map[(i) >> 3] & (1u << ((i) & 7)))
#define SET(i) (map[(i) >> 3] |= (unsigned char)(1u << ((i) & 7)))
#define CLR(i) (map[(i) >> 3] &= (unsigned char)~(1u << ((i) & 7)))

static signed char alloc(unsigned char n)
{
    unsigned char start = 0, run = 0, i;
    for (i = 0; i < NBLOCKS; i++) {
        if (TEST(i)) {
            run = 0;
            start = i + 1;
            continue;
        }
        if (++run == n) {
            for (i = start; i < start + n; i++)
                SET(i);
            return (signed char)start;
        }
    }
    fails++;
    return -1;
}

static void release(signed char at, unsigned char n)
{
    if (at < 0)
        return;
    while (n--)
        CLR((unsigned char)at + n);
}

static unsigned char largest_run(void)
{
    unsigned char i, run = 0, best = 0;
    for (i = 0; i < NBLOCKS; i++) {
        run = TEST(i) ? 0 : run + 1;
        if (run > best)
            best = run;
    }
    return best;
}

void main(void)
{
    static const unsigned char sizes[10] = {5, 12, 3, 20, 8, 1, 9, 30, 4, 6};
    unsigned char k;
    for (k = 0; k < 6; k++)
        handles[k] = alloc(sizes[k]);
    release(handles[1], sizes[1]);
    release(handles[4], sizes[4]);
    for (k = 6; k < 10; k++)
        handles[k] = alloc(sizes[k]);
    largest = largest_run();
    FINISH();
}
//= map ff 3f fe ff ff 0f 7f 00
//= handles 00 05 11 14 28 30 05 ff 28 31
//= largest 09
//= fails 01
