/* A list of timers kept in order of expiry from a fixed pool of nodes,
   edited through pointers to pointers: insertion walks a `node **`
   to the link to change, removal by a predicate unlinks in place without
   a previous pointer, and the list is reversed and its order read out. */
//chips 16F877A 16F628A 16F505
//check order count removed
struct node {
    unsigned char due;
    unsigned char id;
    struct node *next;
};

static struct node pool[7];
static struct node *head;
unsigned char order[7];
unsigned char count, removed;

static void insert(struct node **link, struct node *n)
{
    while (*link && (*link)->due <= n->due)
        link = &(*link)->next;
    n->next = *link;
    *link = n;
}

static void remove_if(struct node **link, unsigned char (*pred)(const struct node *))
{
    while (*link) {
        if (pred(*link)) {
            *link = (*link)->next;
            removed++;
        } else {
            link = &(*link)->next;
        }
    }
}

static unsigned char odd_id(const struct node *n) { return n->id & 1; }

static struct node *reverse(struct node *h)
{
    struct node *prev = 0, *next;
    while (h) {
        next = h->next;
        h->next = prev;
        prev = h;
        h = next;
    }
    return prev;
}

void main(void)
{
    static const unsigned char dues[7] = {50, 10, 30, 10, 90, 0, 30};
    unsigned char i;
    struct node *n;
    for (i = 0; i < 7; i++) {
        pool[i].due = dues[i];
        pool[i].id = i + 1;
        insert(&head, &pool[i]);
    }
    remove_if(&head, odd_id);
    head = reverse(head);
    for (n = head; n; n = n->next)
        order[count++] = n->id << 4 | (n->due / 10);
    FINISH();
}
//= order 41 21 60 00 00 00 00
//= count 03
//= removed 04
