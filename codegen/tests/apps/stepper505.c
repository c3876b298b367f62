/* A unipolar stepper on port C of a 16F505: full and half-step tables,
   moves of signed step counts with the table index wrapping both ways,
   a trapezoidal speed ramp of delays computed per step, and the coil
   pattern log. */
//chips 16F505 16F877A
//check pattern position delays total_delay
static const unsigned char half_steps[8] = {0x01, 0x03, 0x02, 0x06, 0x04, 0x0C, 0x08, 0x09};
unsigned char pattern[12];
int position;
unsigned char delays[10];
unsigned int total_delay;
static unsigned char phase;

static void step(signed char dir, unsigned char half)
{
    unsigned char inc = half ? 1 : 2;
    if (dir > 0)
        phase = (phase + inc) & 7;
    else
        phase = (phase - inc) & 7;
    PORTC = (PORTC & 0xF0) | half_steps[phase];
    position += dir;
}

static unsigned char ramp_delay(unsigned char i, unsigned char n)
{
    /* accelerate over the first quarter, decelerate over the last */
    unsigned char q = n / 4, d = 10;
    if (i < q)
        d = 40 - i * 30 / q;
    else if (i >= n - q)
        d = 40 - (n - 1 - i) * 30 / q;
    return d;
}

static void move(int steps, unsigned char half)
{
    signed char dir = steps < 0 ? -1 : 1;
    unsigned char n = steps < 0 ? -steps : steps, i, d;
    for (i = 0; i < n; i++) {
        step(dir, half);
        d = ramp_delay(i, n);
        total_delay += d;
    }
}

void main(void)
{
    unsigned char i, k = 0;
    TRISC = 0xF0;
    PORTC = 0;
    for (i = 0; i < 6; i++) {
        step(1, 1);
        pattern[k++] = PORTC & 0x0F;
    }
    for (i = 0; i < 6; i++) {
        step(-1, 0);
        pattern[k++] = PORTC & 0x0F;
    }
    for (i = 0; i < 10; i++)
        delays[i] = ramp_delay(i, 10);
    move(-37, 1);
    move(100, 0);
    FINISH();
}
//= pattern 03 02 06 04 0c 08 04 02 01 08 04 02
//= position 3f 00
//= delays 28 19 0a 0a 0a 0a 0a 0a 19 28
//= total_delay ac 09
