/* Saturating arithmetic on signed chars as an audio mixer or motor
   controller does it: sums and differences clamped to -128..127,
   products scaled by shifts, a gain in Q4, and a channel mix whose
   overloads are counted. */
//chips 16F877A 16F505 16F84
//check mixed sat_add sat_sub scaled overloads
signed char mixed[8];
signed char sat_add[6], sat_sub[6], scaled[6];
unsigned char overloads;

static signed char add_s8(signed char a, signed char b)
{
    int s = a + b;
    if (s > 127) { overloads++; return 127; }
    if (s < -128) { overloads++; return -128; }
    return (signed char)s;
}

static signed char sub_s8(signed char a, signed char b)
{
    int s = (int)a - b;
    return s > 127 ? 127 : s < -128 ? -128 : (signed char)s;
}

static signed char gain_q4(signed char x, unsigned char g)
{
    int p = (x * g) >> 4;
    if (p > 127) p = 127;
    else if (p < -128) p = -128;
    return p;
}

static const signed char a_tab[6] = {100, -100, 127, -128, 5, -1};
static const signed char b_tab[6] = {100, -100, 1, -1, -9, 1};
static const signed char ch1[8] = {10, 60, 90, 127, -20, -90, -128, 0};
static const signed char ch2[8] = {-5, 60, 50, 1, -20, -60, -1, 0};

void main(void)
{
    unsigned char i;
    for (i = 0; i < 6; i++) {
        sat_add[i] = add_s8(a_tab[i], b_tab[i]);
        sat_sub[i] = sub_s8(a_tab[i], b_tab[i]);
        scaled[i] = gain_q4(a_tab[i], 24 + i * 4);
    }
    for (i = 0; i < 8; i++)
        mixed[i] = add_s8(ch1[i], ch2[i] >> 1);
    FINISH();
}
//= mixed 07 5a 73 7f e2 88 80 00
//= sat_add 7f 80 7f 80 fc 00
//= sat_sub 00 00 7e 81 0e fe
//= scaled 7f 80 7f 80 0c fd
//= overloads 05
