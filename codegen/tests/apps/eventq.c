/* An event queue with handlers taking an argument: events posted with a
   code and a byte into a ring, a table of handlers of type
   void (*)(unsigned char) dispatched by code, handlers posting further
   events, and an overflow count when the ring is full. */
//chips 16F877A 16F628A
//check handled sums overflow order norder
#define QLEN 8
struct event { unsigned char code, arg; };
static struct event q[QLEN];
static unsigned char qh, qt, qn;
unsigned char handled[4];
unsigned int sums[4];
unsigned char overflow;
unsigned char order[24];
unsigned char norder;

static unsigned char post(unsigned char code, unsigned char arg)
{
    if (qn == QLEN) {
        overflow++;
        return 0;
    }
    q[qh].code = code;
    q[qh].arg = arg;
    qh = (qh + 1) % QLEN;
    qn++;
    return 1;
}

static void on_key(unsigned char k)
{
    sums[0] += k;
    if (k == '#')
        post(2, 0);
    else
        post(1, k - '0');
}

static void on_digit(unsigned char d)
{
    sums[1] = sums[1] * 10 + d;
}

static void on_enter(unsigned char unused)
{
    (void)unused;
    sums[2] += sums[1];
    post(3, (unsigned char)sums[1]);
    sums[1] = 0;
}

static void on_show(unsigned char v)
{
    sums[3] ^= (unsigned int)v << 3;
}

static void (*const handlers[4])(unsigned char) = {on_key, on_digit, on_enter, on_show};

void main(void)
{
    static const char keys[] = "12#345#6#7890123#";
    const char *k = keys;
    struct event e;
    unsigned char posted = 0;
    while (*k || qn) {
        if (*k && posted < 3) {
            if (post(0, *k))
                k++;
            posted++;
            continue;
        }
        posted = 0;
        e = q[qt];
        qt = (qt + 1) % QLEN;
        qn--;
        handled[e.code]++;
        if (norder < sizeof order)
            order[norder++] = e.code << 4 | (e.arg & 15);
        handlers[e.code](e.arg);
    }
    FINISH();
}
//= handled 11 0d 04 04
//= sums 2f 03 00 00 36 66 c0 04
//= overflow 3b
//= order 01 02 03 11 03 04 05 12 03 06 20 03 13 14 15 07 20 16 3c 20 08 09 00 17
//= norder 18
