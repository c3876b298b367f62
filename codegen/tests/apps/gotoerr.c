/* goto-based error handling: a packet check that jumps to one exit on
   each failure, cleanup that undoes partial work in reverse order, and
   a retry loop driven by goto with an attempt counter. */
//chips 16F877A 16F628A 16F505
//check status undone attempts total
signed char status[5];
unsigned char undone, attempts;
unsigned int total;

static unsigned char locked, armed;

static signed char process(const unsigned char *pkt)
{
    signed char err = 0;
    unsigned char i, sum = 0;
    if (pkt[0] != 0xA5) {
        err = -1;
        goto out;
    }
    locked = 1;
    if (pkt[1] > 3) {
        err = -2;
        goto unlock;
    }
    armed = 1;
    for (i = 0; i < pkt[1]; i++)
        sum += pkt[2 + i];
    if (sum != pkt[2 + pkt[1]]) {
        err = -3;
        goto disarm;
    }
    total += sum;
    return pkt[1];
disarm:
    armed = 0;
    undone++;
unlock:
    locked = 0;
    undone++;
out:
    return err;
}

static unsigned char flaky(unsigned char k)
{
    return (unsigned char)(k * 7) % 5 == 3;
}

void main(void)
{
    static const unsigned char pkts[5][6] = {
        {0xA5, 2, 10, 20, 30, 0}, {0x5A, 1, 1, 1, 0, 0}, {0xA5, 9, 0, 0, 0, 0},
        {0xA5, 3, 1, 2, 3, 7}, {0xA5, 3, 100, 100, 56, 0},
    };
    unsigned char i, k = 0;
    for (i = 0; i < 5; i++)
        status[i] = process(pkts[i]);
retry:
    attempts++;
    if (!flaky(k++) && attempts < 10)
        goto retry;
    FINISH();
}
//= status 02 ff fe fd 03
//= undone 03
//= attempts 05
//= total 1e 00
