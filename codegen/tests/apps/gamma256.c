/* LED dimming through a 256-entry gamma table in program memory indexed
   by a char: a fade between two levels in fixed-point steps, the table
   read by a signed index through a cast, the inverse found by binary
   search over the table, and the software PWM duty of a frame of
   channels accumulated. */
//chips 16F877A 16F887 16F628A 16F690 16F88
//check fade inverse duty mono
static const unsigned char gamma22[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2,
    3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6,
    6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 11, 11, 11, 12,
    12, 13, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18, 19, 19,
    20, 20, 21, 22, 22, 23, 23, 24, 25, 25, 26, 26, 27, 28, 28, 29,
    30, 30, 31, 32, 33, 33, 34, 35, 35, 36, 37, 38, 39, 39, 40, 41,
    42, 43, 43, 44, 45, 46, 47, 48, 49, 49, 50, 51, 52, 53, 54, 55,
    56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71,
    73, 74, 75, 76, 77, 78, 79, 81, 82, 83, 84, 85, 87, 88, 89, 90,
    91, 93, 94, 95, 97, 98, 99, 100, 102, 103, 105, 106, 107, 109, 110, 111,
    113, 114, 116, 117, 119, 120, 121, 123, 124, 126, 127, 129, 130, 132, 133, 135,
    137, 138, 140, 141, 143, 145, 146, 148, 149, 151, 153, 154, 156, 158, 159, 161,
    163, 165, 166, 168, 170, 172, 173, 175, 177, 179, 181, 182, 184, 186, 188, 190,
    192, 194, 196, 197, 199, 201, 203, 205, 207, 209, 211, 213, 215, 217, 219, 221,
    223, 225, 227, 229, 231, 234, 236, 238, 240, 242, 244, 246, 248, 251, 253, 255,};

unsigned char fade[12];
unsigned char inverse[5];
unsigned int duty[3];
unsigned char mono;

static unsigned char corrected(char level)
{
    return gamma22[(unsigned char)level];
}

static unsigned char uncorrect(unsigned char out)
{
    unsigned char lo = 0, hi = 255, mid;
    while (lo < hi) {
        mid = lo + (hi - lo) / 2;
        if (gamma22[mid] < out)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void main(void)
{
    static const unsigned char outs[5] = { 0, 1, 50, 128, 255 };
    unsigned int level = 20 << 8;
    unsigned int step = ((240u - 20) << 8) / 11;
    unsigned char i, ch, prev = 0;
    signed char s;
    for (i = 0; i < 12; i++) {
        fade[i] = corrected((char)(level >> 8));
        level += step;
    }
    for (i = 0; i < 5; i++)
        inverse[i] = uncorrect(outs[i]);
    for (ch = 0; ch < 3; ch++)
        for (s = -128; s < 127; s += 17)
            duty[ch] += corrected((char)(s + ch * 40));
    mono = 1;
    for (i = 1; i != 0; i++) {
        if (gamma22[i] < prev)
            mono = 0;
        prev = gamma22[i];
    }
    FINISH();
}
//= fade 01 04 0b 14 21 31 44 5b 77 95 b8 df
//= inverse 00 0f 7a bb ff
//= duty b0 04 08 05 5f 04
//= mono 01
