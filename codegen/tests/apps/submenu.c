/* A two-level menu: each top entry holds a title and an array of
   pointers to its item strings with a count, navigated by a key
   script; the selected path is copied into a display line. */
//chips 16F877A 16F628A
//check display path depth
#include <string.h>
char display[17];
unsigned char path[8];
unsigned char depth;

static const char *const sensors[] = {"Temp", "Humidity", "Pressure"};
static const char *const outputs[] = {"Relay 1", "Relay 2"};
static const char *const system_items[] = {"Version", "Reset", "Contrast", "Backlight"};

struct menu {
    const char *title;
    const char *const *items;
    unsigned char count;
};

static const struct menu menus[] = {
    {"Sensors", sensors, 3},
    {"Outputs", outputs, 2},
    {"System", system_items, 4},
};

static void show(const char *a, const char *b)
{
    unsigned char n = 0;
    while (*a && n < 16)
        display[n++] = *a++;
    if (n < 16)
        display[n++] = '>';
    while (*b && n < 16)
        display[n++] = *b++;
    while (n < 16)
        display[n++] = ' ';
    display[16] = 0;
}

void main(void)
{
    static const char keys[] = "ddudrddduulrdddl";
    unsigned char top = 0, item = 0, inside = 0, i;
    const struct menu *m;
    for (i = 0; keys[i]; i++) {
        m = &menus[top];
        switch (keys[i]) {
        case 'd':
            if (inside)
                item = item + 1 < m->count ? item + 1 : 0;
            else
                top = (top + 1) % (sizeof menus / sizeof menus[0]);
            break;
        case 'u':
            if (inside)
                item = item ? item - 1 : m->count - 1;
            else
                top = top ? top - 1 : 2;
            break;
        case 'r':
            inside = 1;
            item = 0;
            break;
        case 'l':
            inside = 0;
            break;
        }
        path[depth & 7] = inside ? 0x10 + item : top;
        depth++;
    }
    m = &menus[top];
    show(m->title, m->items[item]);
    if (strcmp(menus[2].items[3], "Backlight") == 0)
        depth |= 0x80;
    FINISH();
}
//= display 53 79 73 74 65 6d 3e 42 61 63 6b 6c 69 67 68 74 00
//= path 12 11 02 10 11 12 13 02
//= depth 90
