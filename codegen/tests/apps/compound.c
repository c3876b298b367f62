/* Compound assignments with side effects in the index and the pointer:
   a[i++] += k, *p++ |= m, p->n -= x, members incremented through
   pointers, and chained assignments. */
//chips 16F877A 16F628A 16F505
//check a w recs i_end chain
typedef struct { unsigned char n; int total; } rec_t;
unsigned char a[8];
int w[4] = {1000, -1000, 300, 7};
rec_t recs[3];
unsigned char i_end;
int chain[3];

void main(void)
{
    unsigned char i = 0, k;
    unsigned char *p = a;
    int *q = w;
    rec_t *r = recs;
    for (k = 0; k < 4; k++)
        a[i++] += k * 3 + 1;
    for (k = 0; k < 8; k++)
        *p++ |= 1 << k;
    p = &a[7];
    *p-- ^= 0xF0;
    *p-- -= 1;
    *q++ *= 3;
    *q++ /= 7;
    *q++ %= 7;
    *q <<= 12;
    for (k = 0; k < 6; k++) {
        r->n++;
        r->total += k * 100 - 250;
        if (k & 1) r++;
    }
    recs[0].total -= recs[2].n;
    (--r)->n += 10;
    chain[0] = chain[1] = chain[2] = w[0] / 10;
    chain[1] += chain[2]++;
    i_end = i + (unsigned char)(p - a) * 16;
    FINISH();
}
//= a 01 06 07 0a 10 20 3f 70
//= w b8 0b 72 ff 06 00 00 70
//= recs 02 6e fe 02 00 00 0c 90 01
//= i_end 54
//= chain 2c 01 58 02 2d 01
