/* Globals spread over the banks of a 16F876A: an array of records
   larger than a bank's free room, a buffer in each bank, and copies
   between them by index and by pointer. */
//chips 16F876A 16F887
//check sums moved picks
typedef struct { unsigned char tag; int val[4]; unsigned char pad[7]; } rec_t;
rec_t recs[6];
unsigned char buf_a[80];
unsigned char buf_b[80];
unsigned char buf_c[60];
unsigned int sums[4];
unsigned char moved[6];
int picks[4];

void main(void)
{
    unsigned char i, j;
    unsigned char *from, *to;
    for (i = 0; i < 6; i++) {
        recs[i].tag = i ^ 0x5A;
        for (j = 0; j < 4; j++)
            recs[i].val[j] = (int)(i * 1000) - (int)(j * 333);
    }
    for (i = 0; i < sizeof buf_a; i++)
        buf_a[i] = i * 3;
    from = buf_a;
    to = buf_b;
    for (i = 0; i < sizeof buf_b; i++)
        *to++ = *from++ + 1;
    for (i = 0; i < sizeof buf_c; i++)
        buf_c[i] = buf_b[i + 20] ^ recs[i % 6].tag;
    for (i = 0; i < 80; i++) {
        sums[0] += buf_a[i];
        sums[1] += buf_b[i];
    }
    for (i = 0; i < 60; i++)
        sums[2] += buf_c[i];
    for (i = 0; i < 6; i++)
        sums[3] += recs[i].val[i & 3];
    for (i = 0; i < 6; i++)
        moved[i] = buf_c[59 - i * 7];
    picks[0] = recs[5].val[3];
    picks[1] = recs[0].val[1];
    picks[2] = recs[buf_a[1] % 6].val[buf_b[2] & 3];
    picks[3] = sizeof recs;
    FINISH();
}
//= sums 08 25 58 25 58 1f 7d 31
//= moved b1 87 9d f7 c1 df
//= picks a1 0f b3 fe d1 07 60 00
