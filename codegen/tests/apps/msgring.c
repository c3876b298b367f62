/* A message queue of variable-length records in one byte ring, as a
   radio stack keeps received frames: each record a length byte and its
   payload, written and read with memcpy in one or two parts around the
   end, a full queue refusing records, and records dropped oldest first
   when asked. */
//chips 16F877A 16F628A
//check got ngot lens refused dropped freebytes
#include <string.h>

#define RING 32
static unsigned char ring[RING];
static unsigned char head, tail, used;

static unsigned char ring_free(void) { return RING - used; }

static void copy_in(const unsigned char *src, unsigned char n)
{
    unsigned char first = RING - head;
    if (first > n) first = n;
    memcpy(ring + head, src, first);
    memcpy(ring, src + first, n - first);
    head = (head + n) % RING;
    used += n;
}

static void copy_out(unsigned char *dst, unsigned char n)
{
    unsigned char first = RING - tail;
    if (first > n) first = n;
    if (dst) {
        memcpy(dst, ring + tail, first);
        memcpy(dst + first, ring, n - first);
    }
    tail = (tail + n) % RING;
    used -= n;
}

static unsigned char put(const void *msg, unsigned char n)
{
    if (n + 1 > ring_free())
        return 0;
    copy_in(&n, 1);
    copy_in(msg, n);
    return 1;
}

static unsigned char get(unsigned char *dst, unsigned char max)
{
    unsigned char n;
    if (!used)
        return 0;
    copy_out(&n, 1);
    if (n > max) {
        copy_out(0, n);
        return 0xFF;
    }
    copy_out(dst, n);
    return n;
}

unsigned char got[40];
unsigned char ngot;
unsigned char lens[8];
unsigned char refused, dropped, freebytes;

void main(void)
{
    static const char *const msgs[] = {"hello", "x", "radio frame 3", "0123456789", "abc", "long message here"};
    unsigned char i, k = 0, buf[20], n;
    for (i = 0; i < 4; i++)
        refused += !put(msgs[i], strlen(msgs[i]));
    n = get(buf, sizeof buf);
    lens[k++] = n;
    memcpy(got + ngot, buf, n);
    ngot += n;
    for (i = 4; i < 6; i++)
        refused += !put(msgs[i], strlen(msgs[i]));
    while (ring_free() < 20) {
        copy_out(buf, 1);
        copy_out(0, buf[0]);
        dropped++;
    }
    refused += !put(msgs[5], strlen(msgs[5]));
    while ((n = get(buf, 12)) != 0 && k < 8) {
        lens[k++] = n;
        if (n != 0xFF && ngot + n <= sizeof got) {
            memcpy(got + ngot, buf, n);
            ngot += n;
        }
    }
    freebytes = ring_free();
    FINISH();
}
//= got 68 65 6c 6c 6f 61 62 63 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= ngot 08
//= lens 05 03 ff 00 00 00 00 00
//= refused 02
//= dropped 02
//= freebytes 20
