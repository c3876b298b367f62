/* A menu for a four-button front panel: the menu is a constant table of
   entries holding a label, the indexes of the parent, first child and
   next sibling, and an action through a function pointer that gets the
   entry's argument. A script of key presses walks it; every label shown
   is appended to a log (its first two letters) and the actions change the
   settings. */
//chips 16F877A 16F887 16F628A
//check settings shown nshown
enum { KEY_UP, KEY_DOWN, KEY_ENTER, KEY_BACK };
#define NONE 0xFF

typedef void (*action_t)(unsigned char arg);

struct entry {
    const char *label;
    unsigned char parent, child, next;
    action_t act;
    unsigned char arg;
};

unsigned char settings[4];      /* contrast, backlight, units, resets */
char shown[40];
unsigned char nshown;

static void set_contrast(unsigned char v) { settings[0] = v; }
static void toggle_light(unsigned char v) { settings[1] ^= v; }
static void set_units(unsigned char v) { settings[2] = v; }
static void factory(unsigned char v)
{
    settings[0] = 8;
    settings[1] = 0;
    settings[2] = 'C';
    settings[3] += v;
}

static const struct entry menu[] = {
    /* 0 */ {"Main",     NONE, 1,    NONE, 0, 0},
    /* 1 */ {"Display",  0,    4,    2,    0, 0},
    /* 2 */ {"Units",    0,    7,    3,    0, 0},
    /* 3 */ {"Reset",    0,    NONE, NONE, factory, 1},
    /* 4 */ {"Contrast", 1,    9,    5,    0, 0},
    /* 5 */ {"Light",    1,    NONE, NONE, toggle_light, 1},
    /* 6 */ {"unused",   NONE, NONE, NONE, 0, 0},
    /* 7 */ {"Celsius",  2,    NONE, 8,    set_units, 'C'},
    /* 8 */ {"Fahrenh",  2,    NONE, NONE, set_units, 'F'},
    /* 9 */ {"Low",      4,    NONE, 10,   set_contrast, 4},
    /* 10 */ {"High",    4,    NONE, NONE, set_contrast, 12},
};

static unsigned char cur = 1;

static void show(unsigned char e)
{
    const char *l = menu[e].label;
    if (nshown + 2 < sizeof shown) {
        shown[nshown++] = l[0];
        shown[nshown++] = l[1];
    }
}

static unsigned char prev_of(unsigned char e)
{
    unsigned char p = menu[e].parent, c;
    if (p == NONE)
        return e;
    for (c = menu[p].child; menu[c].next != e; c = menu[c].next)
        if (menu[c].next == NONE)
            return e;
    return c;
}

static void key(unsigned char k)
{
    const struct entry *m = &menu[cur];
    switch (k) {
    case KEY_DOWN:
        if (m->next != NONE)
            cur = m->next;
        break;
    case KEY_UP:
        cur = prev_of(cur);
        break;
    case KEY_ENTER:
        if (m->child != NONE)
            cur = m->child;
        else if (m->act)
            m->act(m->arg);
        break;
    case KEY_BACK:
        if (m->parent != NONE && m->parent != 0)
            cur = m->parent;
        break;
    }
    show(cur);
}

void main(void)
{
    static const unsigned char script[] = {
        KEY_ENTER, KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_BACK, KEY_DOWN,
        KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_BACK, KEY_BACK, KEY_DOWN,
        KEY_DOWN, KEY_DOWN, KEY_UP, KEY_ENTER, KEY_DOWN, KEY_ENTER,
        KEY_BACK, KEY_DOWN, KEY_ENTER,
    };
    unsigned char i;
    settings[2] = '?';
    show(cur);
    for (i = 0; i < sizeof script; i++)
        key(script[i]);
    shown[nshown] = 0;
    FINISH();
}
//= settings 08 00 43 01
//= shown 44 69 43 6f 4c 6f 48 69 48 69 43 6f 4c 69 4c 69 4c 69 4c 69 44 69 44 69 55 6e 52 65 52 65 55 6e 43 65 46 61 46 61 00 00
//= nshown 26
