/* A DCF77 time-signal decoder: second pulses of 100 or 200 ms sampled
   into a 59-bit frame, the minute mark found by the missing pulse, and
   the BCD fields of minute, hour, day, month and year checked by their
   even parities before the clock is set. */
//chips 16F877A 16F887
//check frame_bits good bad minute hour day wday month year
unsigned char frame[8];
unsigned char pos;
unsigned char frame_bits;
unsigned char good, bad;
unsigned char minute, hour, day, wday, month, year;

static void put_bit(unsigned char n, unsigned char v)
{
    if (v)
        frame[n >> 3] |= (unsigned char)(1 << (n & 7));
    else
        frame[n >> 3] &= (unsigned char)~(1 << (n & 7));
}

static unsigned char get_bit(unsigned char n)
{
    return (frame[n >> 3] >> (n & 7)) & 1;
}

static const unsigned char weights[8] = {1, 2, 4, 8, 10, 20, 40, 80};

/* a BCD field of `len` bits at `from`; `par` set when its parity with the
   following parity bit is odd */
static unsigned char field(unsigned char from, unsigned char len, unsigned char *par)
{
    unsigned char v = 0, i;
    for (i = 0; i < len; i++)
        if (get_bit(from + i)) {
            v += weights[i];
            *par ^= 1;
        }
    return v;
}

static void decode(void)
{
    unsigned char p = 0, mi, ho, d, wd, mo, y;
    frame_bits = pos;
    if (pos != 59 || get_bit(0) || !get_bit(20)) {
        bad++;
        return;
    }
    mi = field(21, 7, &p);
    p ^= get_bit(28);
    if (p) { bad++; return; }
    ho = field(29, 6, &p);
    p ^= get_bit(35);
    if (p) { bad++; return; }
    d = field(36, 6, &p);
    wd = field(42, 3, &p);
    mo = field(45, 5, &p);
    y = field(50, 8, &p);
    if (p != get_bit(58) || mi > 59 || ho > 23 || !d || d > 31 || !mo || mo > 12) {
        bad++;
        return;
    }
    minute = mi; hour = ho; day = d; wday = wd; month = mo; year = y;
    good++;
}

/* one pulse of the signal, in milliseconds, and the gap after it */
static void pulse(unsigned int ms, unsigned int gap)
{
    if (pos < 59)
        put_bit(pos, ms > 150);
    pos++;
    if (gap > 1500) {
        decode();
        pos = 0;
    }
}

static void bcd_bits(unsigned char v, unsigned char len, unsigned char *par)
{
    unsigned char b = ((v / 10) << 4) | (v % 10), i;
    for (i = 0; i < len; i++) {
        unsigned char one = (b >> i) & 1;
        *par ^= one;
        pulse(one ? 200 : 100, one ? 800 : 900);
    }
}

static void transmit(unsigned char mi, unsigned char ho, unsigned char d,
                     unsigned char wd, unsigned char mo, unsigned char y, unsigned char spoil)
{
    unsigned char i, p;
    for (i = 0; i < 20; i++)
        pulse(100, 900);
    pulse(200, 800);               /* start of time */
    p = 0; bcd_bits(mi, 7, &p); pulse(p ^ (spoil == 1) ? 200 : 100, 800);
    p = 0; bcd_bits(ho, 6, &p); pulse(p ? 200 : 100, 800);
    p = 0;
    bcd_bits(d, 6, &p); bcd_bits(wd, 3, &p); bcd_bits(mo, 5, &p); bcd_bits(y, 8, &p);
    pulse(p ? 200 : 100, 1900);    /* the 59th second has no pulse */
}

void main(void)
{
    pulse(100, 1900);              /* a partial minute first */
    transmit(37, 14, 29, 4, 2, 24, 0);
    transmit(38, 14, 29, 4, 2, 24, 1);
    transmit(59, 23, 31, 7, 12, 99, 0);
    FINISH();
}
//= frame_bits 3b
//= good 02
//= bad 02
//= minute 3b
//= hour 17
//= day 1f
//= wday 07
//= month 0c
//= year 63
