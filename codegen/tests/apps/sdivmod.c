/* Signed division and remainder by constants and by variables with
   negative operands (truncation toward zero), on chars, ints and longs,
   and the average and rounding idioms firmware builds from them. */
//chips 16F877A 16F628A
//check q r lq lr avg rounded cq
int q[8], r[8];
long lq[4], lr[4];
int avg;
int rounded[4];
signed char cq[4];

static int div_round(int a, int b)
{
    return (a < 0) ^ (b < 0) ? (a - b / 2) / b : (a + b / 2) / b;
}

void main(void)
{
    static const int num[4] = {-7, 7, -32000, 1234};
    int d = -3;
    long ld = 1000;
    long big = -123456789L;
    signed char c = -100, cd = 7;
    unsigned char i;
    long sum = 0;
    for (i = 0; i < 4; i++) {
        q[i] = num[i] / 4;
        r[i] = num[i] % 4;
        q[i + 4] = num[i] / d;
        r[i + 4] = num[i] % d;
        sum += num[i];
        rounded[i] = div_round(num[i], i & 1 ? -10 : 10);
    }
    avg = (int)(sum / 4);
    lq[0] = big / 10;
    lr[0] = big % 10;
    lq[1] = big / ld;
    lr[1] = big % -ld;
    lq[2] = -big / 7;
    lr[2] = (big + 5) % 256;
    lq[3] = big / -65536L;
    lr[3] = big % 65536L;
    cq[0] = c / cd;
    cq[1] = c % cd;
    cq[2] = c / 3;
    cq[3] = (signed char)(-c % 6);
    FINISH();
}
//= q ff ff 01 00 c0 e0 34 01 02 00 fe ff aa 29 65 fe
//= r fd ff 03 00 00 00 02 00 ff ff 01 00 fe ff 01 00
//= lq b2 9e 43 ff c0 1d fe ff 4c 1d 0d 01 5b 07 00 00
//= lr f7 ff ff ff eb fc ff ff f0 ff ff ff eb 32 ff ff
//= avg f5 e1
//= rounded ff ff ff ff 80 f3 85 ff
//= cq f2 fe df 04
