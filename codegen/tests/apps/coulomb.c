/* A battery fuel gauge by coulomb counting: signed current samples in
   milliamps integrated every 250 ms into a milliamp-second long, the
   charge in mAh with rounding, the state of charge in percent clamped
   to 0..100, charge efficiency applied only when charging, and the
   time to empty at the present load in minutes. */
//chips 16F877A 16F887
//check mas mah soc minutes_left full_count
#define CAPACITY_MAH 2200L
#define EFF_PCT 95
long mas;          /* milliamp-seconds, times 4 (quarter seconds) */
int mah[4];
unsigned char soc[4];
int minutes_left[4];
unsigned char full_count;

static void sample(int ma)
{
    long q = ma;
    if (ma > 0)
        q = q * EFF_PCT / 100;
    mas += q;
    if (mas > CAPACITY_MAH * 3600 * 4) {
        mas = CAPACITY_MAH * 3600 * 4;
        full_count++;
    }
    if (mas < 0)
        mas = 0;
}

static void report(unsigned char k, int load)
{
    long m = (mas + 7200) / 14400;     /* to mAh, rounded */
    long pct = mas / (CAPACITY_MAH * 144);
    mah[k] = (int)m;
    soc[k] = pct > 100 ? 100 : pct < 0 ? 0 : (unsigned char)pct;
    minutes_left[k] = load < 0 ? (int)(m * 60 / -load) : -1;
}

void main(void)
{
    unsigned int i;
    mas = CAPACITY_MAH * 3600 * 2;      /* half full */
    for (i = 0; i < 2400; i++)          /* ten minutes of 1.8 A load */
        sample(-1800);
    report(0, -1800);
    for (i = 0; i < 3600; i++)          /* a quarter hour of charging at 1.5 A */
        sample(1500 - (int)(i / 25));
    report(1, 0);
    for (i = 0; i < 2000; i++)
        sample(2000);
    report(2, -250);
    for (i = 0; i < 1000; i++)
        sample(-32000);
    report(3, -32000);
    FINISH();
}
//= mas 00 00 00 00
//= mah 20 03 73 04 7b 05 00 00
//= soc 24 33 3f 00
//= minutes_left 1a 00 ff ff 50 01 00 00
//= full_count 00
