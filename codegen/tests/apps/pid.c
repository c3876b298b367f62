/* A PID loop on a simulated first-order plant: long accumulations, an
   integral clamp, output saturation, signed shifts and divisions. */
//chips 16F877A 16F628A
//check out_log final_pv integ_final saturated
int setpoint = 500;
int out_log[5];
int final_pv;
long integ_final;
unsigned char saturated;

#define KP 6
#define KI 1
#define KD 3

void main(void)
{
    int pv = 0, prev_err = 0, out;
    long integ = 0, u;
    unsigned char n;
    for (n = 0; n < 40; n++) {
        int err = setpoint - pv;
        integ += err;
        if (integ > 4000) integ = 4000;
        if (integ < -4000) integ = -4000;
        u = (long)KP * err + (long)KI * integ + (long)KD * (err - prev_err);
        u /= 4;
        if (u > 1023) { out = 1023; saturated++; }
        else if (u < 0) { out = 0; saturated++; }
        else out = (int)u;
        prev_err = err;
        pv += (out - pv) / 8;          /* plant */
        if (n % 8 == 7) out_log[n / 8] = out;
    }
    final_pv = pv;
    integ_final = integ;
    FINISH();
}
//= out_log 55 02 0f 02 f8 01 f0 01 ef 01
//= final_pv f6 01
//= integ_final c9 07 00 00
//= saturated 01
