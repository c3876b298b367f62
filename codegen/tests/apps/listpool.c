/* A linked list of timers in a static pool: nodes taken from a free
   list, inserted in order of expiry by a pointer to the link to change,
   expired ones removed from the head, and the remaining order read. */
//chips 16F877A 16F628A
//check fired order nfree
typedef struct node {
    struct node *next;
    unsigned int due;
    unsigned char id;
} node_t;
static node_t pool[6];
static node_t *free_list;
static node_t *active;
unsigned char fired[8];
unsigned char order[6];
unsigned char nfree;

static void pool_init(void)
{
    unsigned char i;
    free_list = 0;
    for (i = 0; i < 6; i++) {
        pool[i].next = free_list;
        free_list = &pool[i];
    }
}

static unsigned char start(unsigned char id, unsigned int due)
{
    node_t *n = free_list, **link = &active;
    if (!n) return 0;
    free_list = n->next;
    n->id = id;
    n->due = due;
    while (*link && (*link)->due <= due)
        link = &(*link)->next;
    n->next = *link;
    *link = n;
    return 1;
}

static unsigned char expire(unsigned int now, unsigned char *out)
{
    unsigned char k = 0;
    while (active && active->due <= now) {
        node_t *n = active;
        active = n->next;
        out[k++] = n->id;
        n->next = free_list;
        free_list = n;
    }
    return k;
}

void main(void)
{
    unsigned char k = 0, i;
    node_t *n;
    pool_init();
    start('a', 500);
    start('b', 100);
    start('c', 300);
    start('d', 100);
    start('e', 1000);
    start('f', 50);
    fired[7] = start('g', 10);   /* the pool is empty */
    k += expire(100, fired + k);
    start('h', 250);
    k += expire(300, fired + k);
    for (n = active, i = 0; n; n = n->next)
        order[i++] = n->id;
    for (n = free_list; n; n = n->next)
        nfree++;
    FINISH();
}
//= fired 66 62 64 68 63 00 00 00
//= order 61 65 00 00 00 00
//= nfree 04
