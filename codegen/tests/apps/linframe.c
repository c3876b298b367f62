/* A LIN bus node's frame handling: the protected identifier with its two
   parity bits worked out from the six identifier bits, the classic
   checksum (data only) and the enhanced one (identifier too), both the
   inverted sum with end-around carry, and a table of received frames
   checked against them, the bad ones counted by reason. */
//chips 16F877A 16F887 16F88
//check pids sums good bad_parity bad_sum
struct lin_frame {
    unsigned char pid;
    unsigned char len;
    unsigned char data[8];
    unsigned char check;
};

unsigned char pids[6];
unsigned char sums[4];
unsigned char good, bad_parity, bad_sum;

#define BIT(v, n) (((v) >> (n)) & 1)

static unsigned char lin_pid(unsigned char id)
{
    unsigned char p0, p1;
    id &= 0x3F;
    p0 = BIT(id, 0) ^ BIT(id, 1) ^ BIT(id, 2) ^ BIT(id, 4);
    p1 = !(BIT(id, 1) ^ BIT(id, 3) ^ BIT(id, 4) ^ BIT(id, 5));
    return id | p0 << 6 | p1 << 7;
}

static unsigned char lin_sum(unsigned char seed, const unsigned char *d, unsigned char n)
{
    unsigned int s = seed;
    while (n--) {
        s += *d++;
        if (s > 0xFF)
            s -= 0xFF;
    }
    return (unsigned char)~s;
}

static bit pid_ok(unsigned char pid)
{
    return lin_pid(pid) == pid;
}

static struct lin_frame rx[4] = {
    { 0, 2, { 0x55, 0x93 }, 0 },
    { 0, 8, { 0x4A, 0x55, 0x93, 0xE5, 0xFF, 0xFF, 0x01, 0x80 }, 0 },
    { 0, 4, { 0x10, 0x20, 0x30, 0x40 }, 0 },
    { 0, 1, { 0xFE }, 0 },
};

void main(void)
{
    static const unsigned char ids[6] = { 0x00, 0x01, 0x10, 0x23, 0x3C, 0x3F };
    unsigned char i;
    struct lin_frame *f;
    for (i = 0; i < 6; i++)
        pids[i] = lin_pid(ids[i]);
    /* frames 0 and 2 classic (diagnostic ids), 1 and 3 enhanced */
    for (i = 0; i < 4; i++) {
        f = &rx[i];
        f->pid = lin_pid(i & 1 ? 0x10 + i : 0x3C);
        f->check = lin_sum(i & 1 ? f->pid : 0, f->data, f->len);
        sums[i] = f->check;
    }
    rx[2].pid ^= 0x80;          /* a parity bit hit on the bus */
    rx[3].data[0]++;            /* a data bit hit */
    for (i = 0; i < 4; i++) {
        f = rx + i;
        if (!pid_ok(f->pid))
            bad_parity++;
        else if (lin_sum((f->pid & 0x3F) >= 0x3C ? 0 : f->pid, f->data, f->len) != f->check)
            bad_sum++;
        else
            good++;
    }
    FINISH();
}
//= pids 80 c1 50 a3 3c bf
//= sums 17 54 5f 2d
//= good 02
//= bad_parity 01
//= bad_sum 01
