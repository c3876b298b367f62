/* A receive ring buffer of bytes and a queue of int events, both
   wrapping several times, with overrun counting. */
//chips 16F877A 16F628A 16F84 16F505
//check overruns received rxsum qtotal qmin
#define RXSIZE 8
static unsigned char rxbuf[RXSIZE];
static unsigned char head, tail, count;
unsigned char overruns, received;
unsigned int rxsum;

#define QSIZE 5
static int queue[QSIZE];
static unsigned char qin, qout, qlen;
int qtotal;
int qmin = 32767;

static unsigned char rx_put(unsigned char c)
{
    if (count == RXSIZE) { overruns++; return 0; }
    rxbuf[head] = c;
    head = (head + 1) & (RXSIZE - 1);
    count++;
    return 1;
}

static int rx_get(void)
{
    unsigned char c;
    if (count == 0) return -1;
    c = rxbuf[tail];
    tail = (tail + 1) % RXSIZE;
    count--;
    return c;
}

static void q_push(int v)
{
    if (qlen == QSIZE) { qout = qout == QSIZE - 1 ? 0 : qout + 1; qlen--; }
    queue[qin] = v;
    if (++qin == QSIZE) qin = 0;
    qlen++;
}

static int q_pop(void)
{
    int v = queue[qout];
    if (++qout == QSIZE) qout = 0;
    qlen--;
    return v;
}

void main(void)
{
    unsigned char i, j;
    int c;
    for (i = 0; i < 6; i++) {
        for (j = 0; j < i + 3; j++)
            rx_put(i * 37 + j);
        while ((c = rx_get()) >= 0 && (c & 3) != 3) {
            rxsum += c;
            received++;
        }
    }
    for (i = 0; i < 13; i++) {
        q_push((int)i * -300 + 1000);
        if (i % 3 == 2) {
            int v = q_pop();
            qtotal += v;
            if (v < qmin) qmin = v;
        }
    }
    while (qlen) qtotal += q_pop();
    FINISH();
}
//= overruns 08
//= received 10
//= rxsum b9 04
//= qtotal 80 da
//= qmin b4 fb
