/* A 12F509 whose data fills both of its banks: two history buffers that
   the linker must put in different banks, one pointer switched between
   them to copy, compare and scan, a structure reached through a pointer,
   and bytes moved between the banks inside one expression. */
//chips 12F509 16F505 16F877A
//check hist_a hist_b same peak moved
unsigned char hist_a[8];
unsigned char hist_b[8];
unsigned char same, peak, moved;

struct stat {
    unsigned char lo, hi, n;
};
static struct stat st;

static void record(unsigned char *h, unsigned char v)
{
    unsigned char i;
    for (i = 7; i; i--)
        h[i] = h[i - 1];
    h[0] = v;
}

static void scan(const unsigned char *h, struct stat *s)
{
    unsigned char i;
    s->lo = 255;
    s->hi = 0;
    for (i = 0; i < 8; i++) {
        if (h[i] < s->lo)
            s->lo = h[i];
        if (h[i] > s->hi)
            s->hi = h[i];
    }
    s->n++;
}

void main(void)
{
    unsigned char i, v = 17;
    unsigned char *p;
    for (i = 0; i < 11; i++) {
        v = v * 5 + 3;
        p = i & 1 ? hist_b : hist_a;
        record(p, v);
    }
    for (i = 0; i < 8; i++)
        same += hist_a[i] == hist_b[i] || hist_a[i] == hist_b[7 - i];
    scan(hist_a, &st);
    peak = st.hi;
    scan(hist_b, &st);
    peak ^= st.hi - st.lo;
    hist_a[3] = hist_b[2] + hist_a[2] - hist_b[hist_a[0] & 7];
    moved = st.n;
    FINISH();
}
//= hist_a d2 c0 de de aa 58 00 00
//= hist_b c3 59 5f 55 bb 00 00 00
//= same 02
//= peak 1d
//= moved 02
