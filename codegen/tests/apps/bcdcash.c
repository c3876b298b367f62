/* A cash register's arithmetic in packed BCD, two digits a byte with
   the most significant byte first: addition and subtraction with
   decimal carries and borrows, nine's complement for negatives, a
   percentage discount by repeated addition, and the display digits. */
//chips 16F877A 16F628A 16F505
//check total change discount digits neg
#define NB 4   /* 8 digits: cents to 999999.99 */
typedef unsigned char bcd_t[NB];

static unsigned char add(bcd_t r, const bcd_t a, const bcd_t b)
{
    unsigned char carry = 0;
    signed char i;
    for (i = NB - 1; i >= 0; i--) {
        unsigned char lo = (a[i] & 15) + (b[i] & 15) + carry;
        unsigned char hi = (a[i] >> 4) + (b[i] >> 4);
        if (lo > 9) { lo -= 10; hi++; }
        carry = hi > 9;
        if (carry) hi -= 10;
        r[i] = hi << 4 | lo;
    }
    return carry;
}

/* r = a - b; returns 1 when b > a (r then holds the ten's complement) */
static unsigned char sub(bcd_t r, const bcd_t a, const bcd_t b)
{
    unsigned char borrow = 0;
    signed char i;
    for (i = NB - 1; i >= 0; i--) {
        signed char lo = (a[i] & 15) - (b[i] & 15) - borrow;
        signed char hi = (a[i] >> 4) - (b[i] >> 4);
        if (lo < 0) { lo += 10; hi--; }
        borrow = hi < 0;
        if (borrow) hi += 10;
        r[i] = (unsigned char)hi << 4 | (unsigned char)lo;
    }
    return borrow;
}

static void negate(bcd_t v)
{
    bcd_t zero = {0, 0, 0, 0};
    bcd_t t;
    unsigned char i;
    sub(t, zero, v);
    for (i = 0; i < NB; i++)
        v[i] = t[i];
}

bcd_t total, change, discount;
unsigned char digits[8];
unsigned char neg;

void main(void)
{
    static const bcd_t prices[4] = {{0, 0, 0x12, 0x99}, {0, 0, 0x07, 0x50}, {0, 0x01, 0x00, 0x01}, {0, 0, 0x00, 0x49}};
    static const bcd_t paid = {0, 0x01, 0x50, 0x00};
    bcd_t tenth, acc = {0, 0, 0, 0};
    unsigned char i, k;
    for (i = 0; i < 4; i++)
        add(total, total, prices[i]);
    /* 10 % off: the total shifted one digit right, then 3 of those = 30 % */
    for (i = NB; i-- > 0;)
        tenth[i] = (total[i] >> 4) | (i ? total[i - 1] << 4 : 0);
    for (k = 0; k < 3; k++)
        add(acc, acc, tenth);
    for (i = 0; i < NB; i++)
        discount[i] = acc[i];
    neg = sub(change, paid, total);
    if (neg)
        negate(change);
    {
        bcd_t big = {0, 0x02, 0, 0};
        if (sub(change, change, big))
            negate(change), neg |= 2;
    }
    for (i = 0; i < NB; i++) {
        digits[2 * i] = '0' + (change[i] >> 4);
        digits[2 * i + 1] = '0' + (change[i] & 15);
    }
    FINISH();
}
//= total 00 01 20 99
//= change 00 01 70 99
//= discount 00 00 36 27
//= digits 30 30 30 31 37 30 39 39
//= neg 02
