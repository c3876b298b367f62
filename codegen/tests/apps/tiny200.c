/* A 10F200-sized program: a Gray-code counter written to the port, a
   byte checksum of the sequence and a pulse counter with a wrap. */
//chips 10F200 10F202 12F509
//check gray sum wraps
unsigned char gray, sum, wraps;

void main(void)
{
    unsigned char n = 250, k;
    TRISIO = 0x08;
    for (k = 0; k < 20; k++) {
        gray = n ^ (n >> 1);
        GPIO = gray & 7;
        sum = (sum << 1 | sum >> 7) ^ gray;
        if (++n == 0)
            wraps++;
    }
    FINISH();
}
//= gray 0b
//= sum c6
//= wraps 01
