/* Small structures on a small part: a sensor record with a signed
   reading, limits and a status byte, an array of three of them updated
   through a pointer, one copied whole by assignment, and a structure
   passed to and returned from a helper by value. */
//chips 12F509 16F505 12F675 16F630 16F84A
//check recs copy worst alarms
struct rec {
    signed char value;
    signed char lo, hi;
    unsigned char status;
};
struct rec recs[3];
struct rec copy;
struct rec worst;
unsigned char alarms;

static void update(struct rec *r, signed char v)
{
    r->value = v;
    if (v < r->lo)
        r->status |= 1;
    if (v > r->hi)
        r->status |= 2;
    if (r->status)
        alarms++;
}

static struct rec pick(struct rec a, struct rec b)
{
    return a.status >= b.status ? a : b;
}

void main(void)
{
    static const signed char samples[9] = {20, -5, 40, 25, 60, -12, 18, 33, -40};
    unsigned char k;
    for (k = 0; k < 3; k++) {
        recs[k].lo = -10 + k * 5;
        recs[k].hi = 35 + k;
    }
    for (k = 0; k < 9; k++)
        update(&recs[k % 3], samples[k]);
    copy = recs[1];
    copy.value += 1;
    worst = pick(recs[0], pick(recs[1], recs[2]));
    FINISH();
}
//= recs 12 f6 23 00 21 fb 24 02 d8 00 25 03
//= copy 22 fb 24 02
//= worst d8 00 25 03
//= alarms 05
