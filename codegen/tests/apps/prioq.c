/* A binary min-heap of timer events (deadline, id, repeat period) kept
   in an array of structures: sift-up and sift-down swapping whole
   structures by assignment, the earliest event popped and re-armed
   while it repeats, and the firing order recorded. */
//chips 16F877A 16F628A
//check order fired_at nfired left
typedef struct {
    unsigned int due;
    unsigned char id;
    unsigned char period;
} event_t;

#define CAP 8
static event_t heap[CAP];
static unsigned char size;

static void push(event_t e)
{
    unsigned char i = size++;
    heap[i] = e;
    while (i > 0) {
        unsigned char parent = (i - 1) / 2;
        event_t tmp;
        if (heap[parent].due <= heap[i].due)
            break;
        tmp = heap[parent];
        heap[parent] = heap[i];
        heap[i] = tmp;
        i = parent;
    }
}

static event_t pop(void)
{
    event_t top = heap[0];
    unsigned char i = 0;
    heap[0] = heap[--size];
    for (;;) {
        unsigned char l = 2 * i + 1, r = l + 1, m = i;
        if (l < size && heap[l].due < heap[m].due) m = l;
        if (r < size && heap[r].due < heap[m].due) m = r;
        if (m == i) break;
        {
            event_t tmp = heap[m];
            heap[m] = heap[i];
            heap[i] = tmp;
        }
        i = m;
    }
    return top;
}

unsigned char order[20];
unsigned int fired_at[20];
unsigned char nfired;
unsigned char left;

void main(void)
{
    static const event_t start[] = {
        {50, 1, 0}, {10, 2, 30}, {35, 3, 0}, {5, 4, 45}, {70, 5, 0}, {12, 6, 25},
    };
    unsigned char k;
    for (k = 0; k < sizeof start / sizeof *start; k++)
        push(start[k]);
    while (size && nfired < 20) {
        event_t e = pop();
        if (e.due > 150) {
            push(e);
            break;
        }
        order[nfired] = e.id;
        fired_at[nfired++] = e.due;
        if (e.period) {
            e.due += e.period;
            push(e);
        }
    }
    left = size;
    FINISH();
}
//= order 04 02 06 03 06 02 04 01 06 02 05 06 04 02 06 02 06 04 00 00
//= fired_at 05 00 0a 00 0c 00 23 00 25 00 28 00 32 00 32 00 3e 00 46 00 46 00 57 00 5f 00 64 00 70 00 82 00 89 00 8c 00 00 00 00 00
//= nfired 12
//= left 03
