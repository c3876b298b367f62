/* A NiMH charger's termination logic over recorded cell voltages in
   millivolts: a fast charge that ends on a negative delta-V from the
   peak, a flat-voltage timeout, a temperature-rise check in signed
   tenths, and the phase log a status LED would blink out. */
//chips 16F684 12F683 16F716 16F505
//check phase_log peak ended_at dv
static const unsigned int cells[16] = {
    1320, 1345, 1368, 1390, 1408, 1421, 1430, 1436,
    1440, 1441, 1441, 1438, 1433, 1429, 1430, 1431};
static const signed char temps[16] = {
    0, 1, 1, 2, 3, 4, 6, 8, 10, 12, 15, 19, 24, 30, 33, 35};
unsigned char phase_log[4];
unsigned int peak;
unsigned char ended_at;
int dv;

enum { PRECHARGE, FAST, TOPUP, DONE };

void main(void)
{
    unsigned char k, phase = PRECHARGE, flat = 0, n = 0;
    signed char t0 = temps[0];
    for (k = 0; k < 16; k++) {
        unsigned int v = cells[k];
        switch (phase) {
        case PRECHARGE:
            if (v > 1330)
                phase = FAST;
            break;
        case FAST:
            if (v > peak) {
                peak = v;
                flat = 0;
            } else if (++flat >= 4)
                phase = TOPUP;
            dv = (int)v - (int)peak;
            if (dv <= -5 || (signed char)(temps[k] - t0) >= 20)
                phase = TOPUP;
            break;
        case TOPUP:
            if (k - ended_at >= 3 || temps[k] > 32)
                phase = DONE;
            break;
        default:
            break;
        }
        if (phase == TOPUP && !ended_at)
            ended_at = k;
        if (n == 0 || (phase_log[(n - 1) & 3] & 3) != phase)
            phase_log[n++ & 3] = phase | k << 2;
    }
    FINISH();
}
//= phase_log 00 05 32 3b
//= peak a1 05
//= ended_at 0c
//= dv f8 ff
