/* A 16-point radix-2 FFT in Q15 fixed point as a spectrum display does
   it: samples reordered by bit reversal, butterflies with twiddles from
   a const sine table, each stage scaled by a halving to keep within
   int, and the magnitudes approximated by max + min/2. */
//chips 16F877A 16F887
//check re im mag peak_bin
#define N 16
static const int sin_q15[N / 2] = {0, 12540, 23170, 30274, 32767, 30274, 23170, 12540};
int re[N], im[N];
unsigned int mag[N / 2];
unsigned char peak_bin;

static int mul_q15(int a, int b)
{
    return (int)(((long)a * b + 16384) >> 15);
}

static unsigned char rev4(unsigned char i)
{
    return ((i & 1) << 3) | ((i & 2) << 1) | ((i & 4) >> 1) | ((i & 8) >> 3);
}

static void fft(void)
{
    unsigned char i, j, len, half, step, k;
    for (i = 0; i < N; i++) {
        j = rev4(i);
        if (j > i) {
            int t = re[i]; re[i] = re[j]; re[j] = t;
            t = im[i]; im[i] = im[j]; im[j] = t;
        }
    }
    for (len = 2; len <= N; len <<= 1) {
        half = len >> 1;
        step = N / len;
        for (i = 0; i < N; i += len)
            for (k = 0; k < half; k++) {
                unsigned char a = i + k, b = a + half, t = k * step;
                int wr = t < N / 4 ? sin_q15[t + N / 4] : -sin_q15[t - N / 4];
                int wi = -sin_q15[t];
                int tr = mul_q15(re[b], wr) - mul_q15(im[b], wi);
                int ti = mul_q15(re[b], wi) + mul_q15(im[b], wr);
                int ur = re[a] >> 1, ui = im[a] >> 1;
                tr >>= 1;
                ti >>= 1;
                re[a] = ur + tr;
                im[a] = ui + ti;
                re[b] = ur - tr;
                im[b] = ui - ti;
            }
    }
}

void main(void)
{
    unsigned char i;
    unsigned int best = 0;
    for (i = 0; i < N; i++) {
        /* bin 3 at full scale plus bin 5 at a quarter and an offset */
        unsigned char p3 = (3 * i) & 15, p5 = (5 * i) & 15;
        int s3 = p3 < 8 ? sin_q15[p3] : -sin_q15[p3 - 8];
        int s5 = p5 < 8 ? sin_q15[p5] : -sin_q15[p5 - 8];
        re[i] = (s3 >> 1) + (s5 >> 3) + 1000;
        im[i] = 0;
    }
    fft();
    for (i = 0; i < N / 2; i++) {
        unsigned int a = re[i] < 0 ? -re[i] : re[i];
        unsigned int b = im[i] < 0 ? -im[i] : im[i];
        mag[i] = a > b ? a + (b >> 1) : b + (a >> 1);
        if (i && mag[i] > best) {
            best = mag[i];
            peak_bin = i;
        }
    }
    FINISH();
}
//= re e6 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= im 00 00 00 00 00 00 00 e0 00 00 00 f8 00 00 00 00 00 00 00 00 00 00 00 08 00 00 00 20 00 00 00 00
//= mag e6 03 00 00 00 00 00 20 00 00 00 08 00 00 00 00
//= peak_bin 03
