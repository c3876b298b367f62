/* A serial receive ring buffer, sensor records updated through pointers,
   a table of strings copied into RAM: pointers, structures and longs. */
#include <zeph.h>
__CONFIG(_WDT_OFF & _HS_OSC & _LVP_OFF);

#define RXSIZE 32
static unsigned char rxbuf[RXSIZE];
static volatile unsigned char rxhead, rxtail;
volatile unsigned char test_done;
unsigned int checksum;
struct sensor { unsigned char id; int value; unsigned long total; };
struct sensor sensors[4];
const char *const names[] = {"temp", "pressure", "humidity", "light"};
char line[24];

static void rx_put(unsigned char c)
{
    /* The index wraps by masking, which works only because RXSIZE is a power of two. One slot
       always stays empty so that a full buffer can be told apart from an empty one: the 32 slots
       hold at most 31 bytes, and a byte put into a full buffer is dropped. */
    unsigned char next = (rxhead + 1) & (RXSIZE - 1);
    if (next != rxtail) {
        rxbuf[rxhead] = c;
        rxhead = next;
    }
}

static int rx_get(void)
{
    unsigned char c;
    /* Head equal to tail means empty. A stored byte comes back as 0 to 255, so the -1 here cannot
       be taken for data. */
    if (rxhead == rxtail)
        return -1;
    c = rxbuf[rxtail];
    rxtail = (rxtail + 1) & (RXSIZE - 1);
    return c;
}

static void update(struct sensor *s, int v)
{
    s->value = v;
    s->total += v;
}

static unsigned char copy_name(char *dst, const char *src)
{
    unsigned char n = 0;
    while ((*dst++ = *src++) != 0)
        n++;
    return n;
}

void main(void)
{
    unsigned char i;
    int c;
    /* All 20 bytes fit within the 31-byte capacity, so none is dropped. */
    for (i = 0; i < 20; i++)
        rx_put(i * 3);
    while ((c = rx_get()) >= 0)
        checksum += c;
    for (i = 0; i < 4; i++) {
        sensors[i].id = i;
        update(&sensors[i], i * 100 - 50);
        update(&sensors[i], i * 7);
    }
    checksum += copy_name(line, names[1]);
    checksum += sensors[3].total + line[2];
    test_done = 1;
    for (;;)
        continue;
}
