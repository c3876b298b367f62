/* Cooperative tasks written as protothreads: each task's resume point
   is a line number kept in its structure, and a switch jumps back into
   the middle of its loops (case labels inside while and for bodies);
   a producer, a consumer waiting on a flag, and a blinker sleeping on
   a tick count, run round-robin by a scheduler loop. */
//chips 16F877A 16F628A 16F505 16F84
//check got ngot blinks rounds
typedef struct { unsigned int lc; unsigned char i; unsigned int wake; } pt_t;

#define PT_BEGIN(pt) switch ((pt)->lc) { case 0:
#define PT_WAIT_UNTIL(pt, c) do { (pt)->lc = __LINE__; case __LINE__: if (!(c)) return 0; } while (0)
#define PT_YIELD(pt) do { (pt)->lc = __LINE__; return 0; case __LINE__:; } while (0)
#define PT_END(pt) } (pt)->lc = 0; return 1

static unsigned int now;
static unsigned char slot, full;
unsigned char got[10];
unsigned char ngot;
unsigned char blinks;
unsigned int rounds;

static unsigned char producer(pt_t *pt)
{
    PT_BEGIN(pt);
    for (pt->i = 0; pt->i < 10; pt->i++) {
        PT_WAIT_UNTIL(pt, !full);
        slot = pt->i * pt->i + 1;
        full = 1;
        PT_YIELD(pt);
    }
    PT_END(pt);
}

static unsigned char consumer(pt_t *pt)
{
    PT_BEGIN(pt);
    while (ngot < 10) {
        PT_WAIT_UNTIL(pt, full);
        got[ngot++] = slot ^ 0x5A;
        full = 0;
    }
    PT_END(pt);
}

static unsigned char blinker(pt_t *pt)
{
    PT_BEGIN(pt);
    while (1) {
        pt->wake = now + 7;
        PT_WAIT_UNTIL(pt, (int)(now - pt->wake) >= 0);
        blinks++;
        if (blinks == 5)
            break;
    }
    PT_END(pt);
}

void main(void)
{
    pt_t a = {0}, b = {0}, c = {0};
    unsigned char done = 0;
    while (done != 7 && rounds < 500) {
        if (!(done & 1) && producer(&a)) done |= 1;
        if (!(done & 2) && consumer(&b)) done |= 2;
        if (!(done & 4) && blinker(&c)) done |= 4;
        now += 2;
        rounds++;
    }
    FINISH();
}
//= got 5b 58 5f 50 4b 40 7f 68 1b 08
//= ngot 0a
//= blinks 05
//= rounds 15 00
