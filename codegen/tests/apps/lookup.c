/* A thermistor curve as a table of ints and a table of long calibration
   factors in program memory, read with linear interpolation. */
//chips 16F877A 16F628A
//check temps scaled cal_hits
static const int temp_table[17] = {
    -400, -283, -178, -84, 2, 83, 160, 235, 310, 386, 465, 549, 641, 745, 867, 1020, 1250};
static const long scale[8] = {
    1L, 10L, 100L, 1000L, 10000L, 100000L, 1000000L, -2000000000L};
static const struct { unsigned char code; int offset; } cal[] = {
    {3, -12}, {7, 40}, {11, -300}, {200, 1234}};
int temps[6];
long scaled[4];
int cal_hits;

static int adc_to_temp(unsigned int adc)
{
    unsigned char idx = adc >> 6;          /* 10-bit ADC, 16 segments */
    unsigned char frac = adc & 0x3F;
    int lo = temp_table[idx], hi = temp_table[idx + 1];
    return lo + (int)(((long)(hi - lo) * frac) >> 6);
}

void main(void)
{
    static const unsigned int adcs[6] = {0, 63, 64, 500, 1000, 1023};
    unsigned char i;
    for (i = 0; i < 6; i++)
        temps[i] = adc_to_temp(adcs[i]);
    for (i = 0; i < 4; i++)
        scaled[i] = scale[i * 2 + 1] * (temps[i + 2] / 10) + scale[7 - i] / 3;
    for (i = 0; i < sizeof cal / sizeof cal[0]; i++)
        cal_hits += cal[i].code * 2 + cal[i].offset;
    FINISH();
}
//= temps 70 fe e3 fe e5 fe 27 01 8b 04 de 04
//= scaled 3e 78 43 d8 5d 87 05 00 b5 82 b1 00 05 5d 0c 42
//= cal_hits 7c 05
