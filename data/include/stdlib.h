/* Integer arithmetic, number conversions, pseudo-random numbers and the
 * memory allocator.
 *
 * strtol and strtoul set no errno: a value out of range gives the limit
 * alone. strtod and atof read decimal numbers (no hexadecimal form),
 * "inf", "infinity" and "nan", correctly rounded to double; no errno
 * either. qsort is a shell sort (no recursion), not stable.
 *
 * malloc, calloc, realloc and free share one heap in RAM, first fit, each
 * block a byte longer than it holds (no alignment): 32 bytes unless the
 * program sets its size, up to 127 bytes, in one of its files at file
 * scope:
 *
 *     MALLOC_HEAP(64);
 *
 * The heap lies in one bank where the program's pointers reach it: up to
 * 80 bytes on the mid-range chips. A request that no free block holds
 * gives NULL (so does a size of 0); realloc(p, 0) frees p.
 */
#ifndef __STDLIB_H
#define __STDLIB_H

#include <stddef.h>   /* size_t, NULL */

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1
#define RAND_MAX 32767

typedef struct {
    int quot;
    int rem;
} div_t;
typedef struct {
    long quot;
    long rem;
} ldiv_t;

int abs(int n);
long labs(long n);
div_t div(int numerator, int denominator);
ldiv_t ldiv(long numerator, long denominator);

int atoi(const char *s);
long atol(const char *s);
long strtol(const char *s, char **end, int base);
unsigned long strtoul(const char *s, char **end, int base);
double atof(const char *s);
double strtod(const char *s, char **end);

void *malloc(size_t size);
void *calloc(size_t nmemb, size_t size);
void *realloc(void *p, size_t size);
void free(void *p);
#define MALLOC_HEAP(n)                      \
    unsigned char __heap[n];                \
    const unsigned char __heapsize = (n);   \
    extern char __heap_fits[(int)(1 - 2 * ((n) / 128u))]

int rand(void);
void srand(unsigned int seed);

void qsort(void *base, size_t nmemb, size_t size, int (*compar)(const void *, const void *));
void *bsearch(const void *key, const void *base, size_t nmemb, size_t size,
              int (*compar)(const void *, const void *));

#endif
