/* The run-time library's heap as a message pool: records allocated with
   malloc and calloc, linked into a list, a string buffer grown by
   realloc as text is appended, nodes freed from the middle and their
   room reused, a request larger than the heap refused, and the whole
   heap taken again once everything is freed. */
//chips 16F877A 16F887
//check values nvalues text failed reused
#include <stdlib.h>
#include <string.h>
MALLOC_HEAP(60);
struct item {
    struct item *next;
    int value;
};
int values[8];
unsigned char nvalues;
char text[20];
unsigned char failed, reused;

void main(void)
{
    struct item *head = 0, **tail = &head, *p, *q;
    char *buf, *grown;
    unsigned char i;
    for (i = 0; i < 5; i++) {
        p = i & 1 ? calloc(1, sizeof *p) : malloc(sizeof *p);
        if (!p) { failed++; continue; }
        if (!(i & 1)) p->next = 0;
        p->value = i & 1 ? p->value + i * 11 : -i * 7;
        *tail = p;
        tail = &p->next;
    }
    /* free the second and fourth */
    for (p = head; p && p->next; p = p->next) {
        q = p->next;
        if (q->value % 2) {
            p->next = q->next;
            free(q);
        }
    }
    q = malloc(sizeof *q);
    if (q) {
        q->value = 999;
        q->next = head->next;
        head->next = q;
    }
    buf = malloc(4);
    strcpy(buf, "ab");
    for (i = 0; i < 3; i++) {
        grown = realloc(buf, strlen(buf) + 4);
        if (!grown) { failed++; break; }
        buf = grown;
        strcat(buf, i == 1 ? "-x" : "cd");
    }
    strcpy(text, buf);
    free(buf);
    for (p = head; p; p = p->next)
        values[nvalues++] = p->value;
    p = malloc(90);          /* more than the heap */
    if (!p) failed++;
    /* the freed room taken again: all of it is free but the list */
    for (p = head; p; p = q) {
        q = p->next;
        free(p);
    }
    buf = malloc(40);
    reused = buf != 0;
    FINISH();
}
//= values 00 00 e7 03 f2 ff e4 ff 00 00 00 00 00 00 00 00
//= nvalues 04
//= text 61 62 63 64 2d 78 63 64 00 00 00 00 00 00 00 00 00 00 00 00
//= failed 01
//= reused 01
