/* Sorting networks written with macros, as in a median filter: a
   compare-exchange macro wrapped in do { } while (0), a macro that
   writes a typed eight-input network function by token pasting, and the
   same network used for bytes, signed ints and longs; a median of five
   with a nine-exchange network. */
//chips 16F877A 16F887
//check bytes ints longs med5 swaps
#define CMPSWAP(T, a, b)             \
    do {                             \
        if ((a) > (b)) {             \
            T t_ = (a);              \
            (a) = (b);               \
            (b) = t_;                \
            swaps++;                 \
        }                            \
    } while (0)

unsigned int swaps;

#define SORT8(name, T)                                                        \
    static void name(T *v)                                                    \
    {                                                                         \
        CMPSWAP(T, v[0], v[1]); CMPSWAP(T, v[2], v[3]);                       \
        CMPSWAP(T, v[4], v[5]); CMPSWAP(T, v[6], v[7]);                       \
        CMPSWAP(T, v[0], v[2]); CMPSWAP(T, v[1], v[3]);                       \
        CMPSWAP(T, v[4], v[6]); CMPSWAP(T, v[5], v[7]);                       \
        CMPSWAP(T, v[1], v[2]); CMPSWAP(T, v[5], v[6]);                       \
        CMPSWAP(T, v[0], v[4]); CMPSWAP(T, v[3], v[7]);                       \
        CMPSWAP(T, v[1], v[5]); CMPSWAP(T, v[2], v[6]);                       \
        CMPSWAP(T, v[1], v[4]); CMPSWAP(T, v[3], v[6]);                       \
        CMPSWAP(T, v[2], v[4]); CMPSWAP(T, v[3], v[5]);                       \
        CMPSWAP(T, v[3], v[4]);                                               \
    }

SORT8(sort8_u8, unsigned char)
SORT8(sort8_i16, int)
SORT8(sort8_i32, long)

unsigned char bytes[8] = {200, 3, 77, 3, 255, 0, 128, 9};
int ints[8] = {-1, 300, -32768, 32767, 0, -300, 1, 1};
long longs[8] = {70000L, -70000L, 1L, 0L, -1L, 2147483647L, -2147483647L - 1, 65536L};
unsigned char med5[3];

static unsigned char median5(unsigned char a, unsigned char b, unsigned char c,
                             unsigned char d, unsigned char e)
{
    CMPSWAP(unsigned char, a, b); CMPSWAP(unsigned char, d, e);
    CMPSWAP(unsigned char, c, e); CMPSWAP(unsigned char, c, d);
    CMPSWAP(unsigned char, a, d); CMPSWAP(unsigned char, a, c);
    CMPSWAP(unsigned char, b, e); CMPSWAP(unsigned char, b, d);
    CMPSWAP(unsigned char, b, c);
    return c;
}

void main(void)
{
    sort8_u8(bytes);
    sort8_i16(ints);
    sort8_i32(longs);
    med5[0] = median5(5, 1, 4, 2, 3);
    med5[1] = median5(9, 9, 0, 0, 9);
    med5[2] = median5(10, 20, 30, 40, 50);
    FINISH();
}
//= bytes 00 03 03 09 4d 80 c8 ff
//= ints 00 80 d4 fe ff ff 00 00 01 00 01 00 2c 01 ff 7f
//= longs 00 00 00 80 90 ee fe ff ff ff ff ff 00 00 00 00 01 00 00 00 00 00 01 00 70 11 01 00 ff ff ff 7f
//= med5 03 09 1e
//= swaps 29 00
