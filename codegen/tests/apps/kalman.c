/* A one-dimensional Kalman filter for a noisy level sensor in fixed
   point: state and variance in Q16.16 longs, the gain as a quotient of
   longs, the update done with products kept under 2^31 by pre-shifts,
   and the estimate's error against the true level. */
//chips 16F877A 16F628A
//check est gains final_p worst
typedef long q16;
#define Q(x) ((q16)((x) * 65536L))

static q16 x_est, p_est;
static const q16 q_noise = Q(1) / 64;    /* process */
static const q16 r_noise = Q(4);         /* measurement */

int est[10];
unsigned int gains[10];
long final_p;
int worst;

static q16 qmul(q16 a, q16 b)
{
    /* both below 2^23 here: 8 bits off each keeps the product in range */
    return (a >> 8) * (b >> 8);
}

static q16 qdiv(q16 a, q16 b)
{
    /* a < b: the quotient below 1, 16 bits of it */
    q16 r = 0;
    unsigned char i;
    for (i = 0; i < 16; i++) {
        a <<= 1;
        r <<= 1;
        if (a >= b) {
            a -= b;
            r |= 1;
        }
    }
    return r;
}

void main(void)
{
    static const signed char noise[20] = {3, -2, 4, -4, 1, 0, -3, 2, 2, -1, -4, 3, 0, 1, -2, 2, -3, 4, -1, 0};
    const int level = 120;
    unsigned char n;
    x_est = Q(100);
    p_est = Q(50);
    for (n = 0; n < 20; n++) {
        q16 z = Q(level + noise[n]);
        q16 k;
        int e;
        p_est += q_noise;
        k = qdiv(p_est, p_est + r_noise);
        x_est += qmul(k, z - x_est);
        p_est = qmul(Q(1) - k, p_est);
        e = (int)((x_est + Q(1) / 2) >> 16) - level;
        if (e < 0) e = -e;
        if (n >= 5 && e > worst) worst = e;
        if (n & 1) {
            est[n >> 1] = (int)(x_est >> 8);
            gains[n >> 1] = (unsigned int)k;
        }
    }
    final_p = p_est;
    FINISH();
}
//= est bf 77 dc 77 11 78 ee 77 0a 78 f2 77 09 78 09 78 1a 78 07 78
//= gains 0d 78 6d 3e d6 2a 1e 21 7d 1b ea 17 8b 15 c5 13 76 12 98 11
//= final_p ba 45 00 00
//= worst 00 00
