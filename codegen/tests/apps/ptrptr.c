/* Pointers to pointers: a sorted singly-linked list kept through a
   `struct node **` link, removal by the same walk, an array of string
   pointers swapped by a helper, and an out-parameter set to a pointer. */
//chips 16F877A 16F628A
//check order count sum names first
struct node {
    int value;
    struct node *next;
};
struct node pool[8];
struct node *head;
int order[8];
unsigned char count;
int sum;
char names[12];
unsigned char first;

static void insert(struct node **link, struct node *n)
{
    while (*link && (*link)->value < n->value)
        link = &(*link)->next;
    n->next = *link;
    *link = n;
}

static void remove_value(struct node **link, int v)
{
    while (*link) {
        if ((*link)->value == v) {
            *link = (*link)->next;
            return;
        }
        link = &(*link)->next;
    }
}

static void swap_str(const char **a, const char **b)
{
    const char *t = *a;
    *a = *b;
    *b = t;
}

static unsigned char find_big(int *a, unsigned char n, int **out)
{
    unsigned char i;
    *out = 0;
    for (i = 0; i < n; i++)
        if (a[i] > 100) {
            *out = &a[i];
            return i;
        }
    return 0xFF;
}

void main(void)
{
    static const int values[8] = {30, -5, 200, 7, 7, -100, 150, 0};
    const char *words[3] = {"ab", "cde", "f"};
    const char **w = words;
    struct node *p;
    int *big;
    unsigned char i, k = 0;
    for (i = 0; i < 8; i++) {
        pool[i].value = values[i];
        insert(&head, &pool[i]);
    }
    remove_value(&head, 7);
    remove_value(&head, 30);
    remove_value(&head, 999);
    for (p = head; p; p = p->next) {
        order[count++] = p->value;
        sum += p->value;
    }
    swap_str(&w[0], &w[2]);
    for (i = 0; i < 3; i++) {
        const char *s = w[i];
        while (*s)
            names[k++] = *s++;
        names[k++] = ',';
    }
    first = find_big(order, count, &big);
    if (big)
        *big += 1000;
    FINISH();
}
//= order 9c ff fb ff 00 00 07 00 7e 04 c8 00 00 00 00 00
//= count 06
//= sum fc 00
//= names 66 2c 63 64 65 2c 61 62 2c 00 00 00
//= first 04
