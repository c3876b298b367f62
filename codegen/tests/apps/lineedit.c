/* A terminal's line editor over a fixed buffer: characters inserted and
   deleted at a cursor by memmove in both directions, words replaced by
   strstr and a move of the tail, the line redrawn by sprintf with the
   cursor column, and a history of lines kept by strcpy, searched with
   strncmp for a prefix. */
//chips 16F877A 16F887
//check line len cursor redraw hist found
#include <string.h>
#include <stdio.h>

char line[40];
unsigned char len, cursor;
char redraw[48];
char hist[3][28];
signed char found;

static unsigned char nhist;

static void insert(char c)
{
    if (len >= sizeof line - 1)
        return;
    memmove(line + cursor + 1, line + cursor, len - cursor + 1);
    line[cursor++] = c;
    len++;
}

static void insert_text(const char *s)
{
    while (*s)
        insert(*s++);
}

static void backspace(unsigned char n)
{
    if (n > cursor)
        n = cursor;
    memmove(line + cursor - n, line + cursor, len - cursor + 1);
    cursor -= n;
    len -= n;
}

static unsigned char replace(const char *from, const char *to)
{
    char *at = strstr(line, from);
    unsigned char fl = strlen(from), tl = strlen(to);
    if (!at || len - fl + tl >= sizeof line)
        return 0;
    memmove(at + tl, at + fl, strlen(at + fl) + 1);
    memcpy(at, to, tl);
    len = strlen(line);
    return 1;
}

static void commit(void)
{
    strncpy(hist[nhist % 3], line, sizeof hist[0] - 1);
    nhist++;
}

static signed char recall(const char *prefix)
{
    signed char i;
    unsigned char n = strlen(prefix);
    for (i = 2; i >= 0; i--)
        if (strncmp(hist[i], prefix, n) == 0)
            return i;
    return -1;
}

void main(void)
{
    insert_text("set speed 100");
    commit();
    cursor = 4;
    insert_text("motor ");
    cursor = len;
    backspace(3);
    insert_text("250 rpm");
    replace("speed", "velocity");
    commit();
    cursor = 0;
    insert_text(">> ");
    replace("rpm", "r/min");
    cursor = 7;
    backspace(20);
    commit();
    sprintf(redraw, "\r%-20s|%2u/%u", line, cursor, len);
    found = recall("set m") * 10 + recall(">");
    FINISH();
}
//= line 6d 6f 74 6f 72 20 76 65 6c 6f 63 69 74 79 20 32 35 30 20 72 2f 6d 69 6e 00 20 72 2f 6d 69 6e 00 00 00 00 00 00 00 00 00
//= len 18
//= cursor 00
//= redraw 0d 6d 6f 74 6f 72 20 76 65 6c 6f 63 69 74 79 20 32 35 30 20 72 2f 6d 69 6e 7c 20 30 2f 32 34 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= hist 73 65 74 20 73 70 65 65 64 20 31 30 30 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 73 65 74 20 6d 6f 74 6f 72 20 76 65 6c 6f 63 69 74 79 20 32 35 30 20 72 70 6d 00 00 6d 6f 74 6f 72 20 76 65 6c 6f 63 69 74 79 20 32 35 30 20 72 2f 6d 69 6e 00 00 00 00
//= found 09
