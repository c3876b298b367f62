/* Int and long arithmetic on a part with a few dozen bytes of RAM: an
   uptime in seconds split into days, hours, minutes and seconds, a
   32-bit energy accumulator of volt-times-amp samples, and a 16-bit
   average with rounding. */
//chips 12F509 16F505 16F676 16F684
//check dhms energy mean
unsigned char dhms[4];
unsigned long energy;
unsigned int mean;

void main(void)
{
    unsigned long up = 200000UL + 3 * 3600UL + 17;
    unsigned int mv = 3300, total = 0;
    unsigned char k;
    dhms[3] = up % 60;
    up /= 60;
    dhms[2] = up % 60;
    up /= 60;
    dhms[1] = up % 24;
    dhms[0] = up / 24;
    for (k = 0; k < 10; k++) {
        energy += (unsigned long)mv * (120 + k * 3);
        total += mv >> 2;
        mv -= 37;
    }
    mean = (total + 5) / 10;
    FINISH();
}
//= dhms 02 0a 21 25
//= energy f1 b0 3f 00
//= mean 0f 03
