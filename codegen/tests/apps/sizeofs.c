/* sizeof arithmetic as drivers use it: element counts of arrays of
   structs, sizes of structs with arrays inside, offsetof, pointer
   differences, and buffers sized from other buffers. */
//chips 16F877A 16F628A
//check sizes counts offs diffs tail
#include <stddef.h>
typedef struct {
    unsigned char id;
    int value;
    unsigned char data[6];
    long stamp;
} record_t;
static record_t log_[3];
static const int table[] = {1, 2, 3, 4, 5, 6, 7};
static char name[] = "sensor";
unsigned char sizes[6];
unsigned char counts[3];
unsigned char offs[4];
unsigned char diffs[3];
unsigned char tail[sizeof(record_t) - sizeof(long)];

void main(void)
{
    record_t *p = &log_[2];
    unsigned char *bytes = (unsigned char *)&log_[1];
    unsigned char i;
    sizes[0] = sizeof(record_t);
    sizes[1] = sizeof log_;
    sizes[2] = sizeof table;
    sizes[3] = sizeof name;
    sizes[4] = sizeof(log_[0].data) / sizeof(log_[0].data[0]);
    sizes[5] = sizeof(int) * 8 + sizeof(long) + sizeof(char);
    counts[0] = sizeof log_ / sizeof log_[0];
    counts[1] = sizeof table / sizeof *table;
    counts[2] = sizeof name - 1;
    offs[0] = offsetof(record_t, id);
    offs[1] = offsetof(record_t, value);
    offs[2] = offsetof(record_t, data[2]);
    offs[3] = offsetof(record_t, stamp);
    diffs[0] = p - log_;
    diffs[1] = (unsigned char *)p - (unsigned char *)log_;
    diffs[2] = &table[6] - &table[1];
    for (i = 0; i < sizeof tail; i++)
        bytes[i] = i + 1;
    log_[1].stamp = -1;
    for (i = 0; i < sizeof tail; i++)
        tail[i] = bytes[sizeof tail - 1 - i] + sizeof *p;
    FINISH();
}
//= sizes 0d 27 0e 07 06 15
//= counts 03 07 06
//= offs 00 01 05 09
//= diffs 02 1a 05
//= tail 16 15 14 13 12 11 10 0f 0e
