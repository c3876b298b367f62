/* The sieve of Eratosthenes over 1000 numbers, the odd ones only kept
   as bits packed in 63 bytes: odd multiples struck out with bit macros
   on an int index,
   the primes counted, the largest below 1000, twin pairs, and the sum
   of the first 50 primes in a long. */
//chips 16F877A 16F876A 16F887
//check count largest twins sum50 tail
#define LIMIT 1000
#define SET(a, n) ((a)[(n) >> 3] |= (unsigned char)(1u << ((n) & 7)))
#define TEST(a, n) ((a)[(n) >> 3] & (1u << ((n) & 7)))
unsigned char composite[(LIMIT / 2 + 7) / 8];   /* bit k: 2k + 1 */
#define IS_PRIME(n) ((n) == 2 || ((n) & 1 && (n) > 1 && !TEST(composite, (n) >> 1)))
unsigned int count, largest, twins;
unsigned long sum50;
unsigned int tail[5];

void main(void)
{
    unsigned int i, j, prev = 0;
    unsigned char k = 0;
    SET(composite, 0);
    for (i = 3; i * i < LIMIT; i += 2)
        if (!TEST(composite, i >> 1))
            for (j = i * i; j < LIMIT; j += 2 * i)
                SET(composite, j >> 1);
    for (i = 2; i < LIMIT; i++) {
        if (!IS_PRIME(i))
            continue;
        count++;
        if (count <= 50)
            sum50 += (unsigned long)i * i;
        if (prev && i - prev == 2)
            twins++;
        prev = i;
        largest = i;
    }
    for (i = LIMIT - 1; k < 5; i--)
        if (IS_PRIME(i))
            tail[k++] = i;
    FINISH();
}
//= count a8 00
//= largest e5 03
//= twins 23 00
//= sum50 95 a5 0b 00
//= tail e5 03 df 03 d7 03 d1 03 cb 03
