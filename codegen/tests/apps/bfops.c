/* Bit-fields worked as a register image is in driver code: compound
   assignments, increments that wrap at the field's width, shifts and
   masks of a field, fields compared and used as indices and as loop
   counters, a field copied to a field of another width, and the whole
   byte viewed through a union after each change. */
//chips 16F877A 16F887 16F628A 16F690 16F88
//check log wraps sumidx
struct ctrl {
    unsigned mode : 3;
    unsigned en : 1;
    unsigned cnt : 4;
};

union view {
    struct ctrl c;
    unsigned char byte;
};

unsigned char log[12];
unsigned char wraps;
unsigned int sumidx;

static const unsigned int weights[8] = { 1, 10, 100, 1000, 3, 30, 300, 3000 };

void main(void)
{
    union view v;
    struct ctrl *p = &v.c;
    unsigned char k = 0, i;
    v.byte = 0;
    p->mode = 5;
    p->cnt = 14;
    log[k++] = v.byte;
    p->cnt += 3;                     /* 17 wraps to 1 */
    log[k++] = v.byte;
    p->mode <<= 1;                   /* 10 keeps 2 */
    log[k++] = v.byte;
    p->en = !p->en;
    p->mode--;
    log[k++] = v.byte;
    p->mode -= 3;                    /* 1 - 3 wraps to 6 */
    log[k++] = v.byte;
    p->cnt = p->mode * 3;            /* 18 keeps 2 */
    log[k++] = v.byte;
    p->cnt |= 0x9;
    p->mode ^= p->cnt;
    log[k++] = v.byte;
    for (p->cnt = 0; p->cnt < 15; p->cnt++) {
        sumidx += weights[p->mode];
        if (++p->mode == 0)
            wraps++;
    }
    log[k++] = v.byte;
    i = p->cnt > p->mode ? p->cnt - p->mode : p->mode - p->cnt;
    log[k++] = i;
    p->mode = p->cnt;                /* 15 into three bits: 7 */
    log[k++] = v.byte;
    log[k++] = (unsigned char)(p->cnt << 4 | p->mode << 1 | p->en);
    p->cnt++;
    log[k++] = v.byte;
    FINISH();
}
//= log e5 15 12 19 1e 2e bd fc 0b ff ff 0f
//= wraps 02
//= sumidx b5 22
