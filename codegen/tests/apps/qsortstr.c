/* The library's qsort and bsearch over an array of string pointers, the
   comparison taking pointers to the array's elements (const char * const *)
   and comparing the strings they point to; a case-insensitive variant (ties broken, as qsort is not stable);
   an index array sorted by the values it points at. */
//chips 16F877A 16F887
//check order found ci_order idx
#include <stdlib.h>
#include <string.h>
#include <ctype.h>
static const char *names[7] = {"pear", "Apple", "fig", "banana", "apple", "Kiwi", "date"};
unsigned char order[7];
signed char found[3];
unsigned char ci_order[7];
unsigned char idx[6];
static const int weights[6] = {40, -3, 17, 40, -90, 5};

static int cmp_str(const void *a, const void *b)
{
    return strcmp(*(const char *const *)a, *(const char *const *)b);
}

static int cmp_ci(const void *a, const void *b)
{
    const char *s = *(const char *const *)a, *t = *(const char *const *)b;
    const char *s0 = s, *t0 = t;
    while (*s && tolower((unsigned char)*s) == tolower((unsigned char)*t)) {
        s++;
        t++;
    }
    if (tolower((unsigned char)*s) != tolower((unsigned char)*t))
        return tolower((unsigned char)*s) - tolower((unsigned char)*t);
    return strcmp(s0, t0);     /* equal but for case: a fixed order */
}

static int cmp_idx(const void *a, const void *b)
{
    int wa = weights[*(const unsigned char *)a], wb = weights[*(const unsigned char *)b];
    if (wa != wb) return wa < wb ? -1 : 1;
    return (int)*(const unsigned char *)a - *(const unsigned char *)b;
}

static unsigned char where(const char *s)
{
    unsigned char i;
    for (i = 0; i < 7; i++)
        if (!strcmp(names[i], s)) return i;
    return 99;
}

void main(void)
{
    const char *sorted[7];
    const char *key, **hit;
    unsigned char i;
    static const char *const keys[3] = {"fig", "cherry", "Kiwi"};
    memcpy(sorted, names, sizeof sorted);
    qsort(sorted, 7, sizeof sorted[0], cmp_str);
    for (i = 0; i < 7; i++)
        order[i] = where(sorted[i]);
    for (i = 0; i < 3; i++) {
        key = keys[i];
        hit = bsearch(&key, sorted, 7, sizeof sorted[0], cmp_str);
        found[i] = hit ? (signed char)(hit - sorted) : -1;
    }
    memcpy(sorted, names, sizeof sorted);
    qsort(sorted, 7, sizeof sorted[0], cmp_ci);
    for (i = 0; i < 7; i++)
        ci_order[i] = where(sorted[i]);
    for (i = 0; i < 6; i++)
        idx[i] = i;
    qsort(idx, 6, 1, cmp_idx);
    FINISH();
}
//= order 01 05 04 03 06 02 00
//= found 05 ff 01
//= ci_order 01 04 03 06 02 05 00
//= idx 04 01 05 02 00 03
