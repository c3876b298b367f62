/* A packet handler written with goto error exits, the way driver code
   unwinds: each stage that can fail jumps to a label that undoes only
   what was done so far (a buffer claimed, a lock taken, a counter
   raised), and every outcome is logged with its error code. */
//chips 16F877A 16F628A 16F505
//check codes locks claims done
enum { OK = 0, E_LEN = 1, E_SUM = 2, E_BUSY = 3, E_TYPE = 4 };

unsigned char codes[6];
unsigned char locks, claims, done;
static unsigned char lock_held, buf_claimed, busy_after;

static signed char handle(const unsigned char *pkt, unsigned char n)
{
    signed char err;
    unsigned char i, sum;

    if (n < 3 || pkt[0] != n) {
        err = -E_LEN;
        goto out;
    }
    buf_claimed = 1;
    claims++;
    for (sum = 0, i = 0; i < n - 1; i++)
        sum += pkt[i];
    if (sum != pkt[n - 1]) {
        err = -E_SUM;
        goto free_buf;
    }
    if (lock_held || done >= busy_after) {
        err = -E_BUSY;
        goto free_buf;
    }
    lock_held = 1;
    locks++;
    switch (pkt[1]) {
    case 'R':
    case 'W':
        break;
    default:
        err = -E_TYPE;
        goto unlock;
    }
    done++;
    err = OK;
unlock:
    lock_held = 0;
free_buf:
    buf_claimed = 0;
out:
    return err;
}

void main(void)
{
    static const unsigned char p1[] = {4, 'R', 7, 4 + 'R' + 7};
    static const unsigned char p2[] = {4, 'W', 7, 0};
    static const unsigned char p3[] = {5, 'X', 1, 2, 5 + 'X' + 3};
    static const unsigned char p4[] = {2, 'R'};
    static const unsigned char p5[] = {3, 'W', 3 + 'W'};
    unsigned char k = 0;
    busy_after = 2;
    codes[k++] = (unsigned char)handle(p1, sizeof p1);
    codes[k++] = (unsigned char)handle(p2, sizeof p2);
    codes[k++] = (unsigned char)handle(p3, sizeof p3);
    codes[k++] = (unsigned char)handle(p4, sizeof p4);
    codes[k++] = (unsigned char)handle(p5, sizeof p5);
    codes[k++] = (unsigned char)handle(p1, sizeof p1);
    codes[0] |= buf_claimed << 7 | lock_held << 6;
    FINISH();
}
//= codes 00 fe fc ff 00 fd
//= locks 03
//= claims 05
//= done 02
