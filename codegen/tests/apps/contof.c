/* Intrusive lists as an RTOS kernel keeps them: a list link embedded in
   each task structure, the structure found again from the link's
   address with a container_of macro built on offsetof, tasks on a ready
   list and a sleep list moved between them, and addresses turned into
   integers and back for a handle table. */
//chips 16F877A 16F628A 16F887
//check ready_ids sleep_ids handles woke offs
#include <stddef.h>

#define container_of(ptr, type, member) ((type *)((char *)(ptr) - offsetof(type, member)))

struct link {
    struct link *next;
};

struct task {
    unsigned char id;
    unsigned int wake_at;
    unsigned char prio;
    struct link node;
};

static struct task tasks[4];
static struct link ready, sleeping;

unsigned char ready_ids[4], sleep_ids[4];
unsigned char handles[4];
unsigned char woke;
unsigned char offs[2];

static void push(struct link *list, struct link *n)
{
    n->next = list->next;
    list->next = n;
}

static struct link *pop(struct link *list)
{
    struct link *n = list->next;
    if (n)
        list->next = n->next;
    return n;
}

static void collect(struct link *list, unsigned char *out)
{
    struct link *l, *prev;
    unsigned char k = 0;
    for (l = list->next; l; l = l->next)
        out[k++] = container_of(l, struct task, node)->id;
}

void main(void)
{
    unsigned char i;
    unsigned int now = 150;
    struct link *l, *prev;
    struct task *t;
    size_t h;

    for (i = 0; i < 4; i++) {
        tasks[i].id = 'a' + i;
        tasks[i].wake_at = 100 * i;
        tasks[i].prio = 4 - i;
        push(&ready, &tasks[i].node);
    }
    prev = &ready;
    while ((l = prev->next) != NULL) {
        t = container_of(l, struct task, node);
        if (t->wake_at > now) {
            prev->next = l->next;           /* unlinked in place */
            push(&sleeping, l);
            woke++;
        } else {
            prev = l;
        }
    }
    collect(&sleeping, sleep_ids);
    push(&ready, pop(&sleeping));
    collect(&ready, ready_ids);
    for (i = 0; i < 4; i++) {
        h = (size_t)&tasks[i];
        handles[i] = ((struct task *)h)->prio + (unsigned char)((h - (size_t)&tasks[0]) / sizeof(struct task)) * 16;
    }
    offs[0] = offsetof(struct task, prio);
    offs[1] = offsetof(struct task, node);
    FINISH();
}
//= ready_ids 63 62 61 00
//= sleep_ids 63 64 00 00
//= handles 04 13 22 31
//= woke 02
//= offs 03 04
