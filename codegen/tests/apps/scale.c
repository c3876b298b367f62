/* Floating point where a firmware writer reaches for it: an ADC reading
   scaled to a temperature, rounded to tenths and stored as ints. */
//chips 16F877A
//check tenths whole
int tenths[4];
int whole[4];

void main(void)
{
    static const unsigned int adc[4] = {0, 100, 512, 1000};
    unsigned char i;
    for (i = 0; i < 4; i++) {
        float t = adc[i] * 0.5f - 10.0f;
        tenths[i] = (int)(t * 10.0f);
        whole[i] = (int)t;
    }
    FINISH();
}
//= tenths 9c ff 90 01 9c 09 24 13
//= whole f6 ff 28 00 f6 00 ea 01
