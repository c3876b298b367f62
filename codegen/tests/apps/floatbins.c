/* Weighted histograms in floats as a spectrum display accumulates them:
   each sample's weight added into its bin through a stepping index and
   through a stepping pointer, a decay multiplied over every bin through
   a pointer walk, the peak bin found, and bins scaled to bar heights; the
   operations are +, -, * and / only, so the IEEE results are exact. */
//chips 16F877A 16F887
//options --float=32 --double=32
//check bins bars peak used
float bins[8];
unsigned char bars[8];
unsigned char peak;
unsigned char used;

static const unsigned char samples[24] = {
    3, 3, 4, 1, 0, 7, 3, 2, 2, 5, 6, 3, 3, 4, 4, 1, 0, 0, 7, 6, 5, 3, 2, 1,
};

void main(void)
{
    unsigned char i, k = 0;
    float *p, w = 1.0f;
    for (i = 0; i < 24; i++) {
        k = samples[i];
        bins[k++] += w;                 /* the neighbour gets a share too */
        if (k < 8)
            bins[k] += w * 0.25f;
        w *= 1.125f;
        used = k;
    }
    for (p = bins; p < bins + 8;)
        *p++ *= 0.5f;
    p = bins + 7;
    *p-- -= 1.0f;
    *p-- += 0.75f;
    for (i = 1; i < 8; i++)
        if (bins[i] > bins[peak])
            peak = i;
    for (i = 0; i < 8; i++)
        bars[i] = (unsigned char)(bins[i] / bins[peak] * 15.0f);
    FINISH();
}
//= bins 9b 75 f9 40 a1 80 51 41 f5 1e 3e 41 46 9d 62 41 b0 48 08 41 6c a2 01 41 40 d4 0b 41 54 a0 b4 40
//= bars 08 0d 0c 0f 09 08 09 05
//= peak 03
//= used 02
