/* A menu system: a const array of structs holding a title, a parent
   index and a function-pointer action taking an argument, navigated by
   key codes; the actions change settings and report through a buffer. */
//chips 16F877A 16F628A
//check settings trail visits result
typedef struct {
    const char *title;
    unsigned char parent;
    unsigned char (*action)(unsigned char arg);
} item_t;
unsigned char settings[3];
char trail[24];
unsigned char ntrail;
unsigned char visits[6];
unsigned char result;

static unsigned char act_none(unsigned char arg) { return arg; }
static unsigned char act_bright(unsigned char arg) { settings[0] = arg * 2; return settings[0]; }
static unsigned char act_volume(unsigned char arg) { settings[1] += arg; return settings[1]; }
static unsigned char act_reset(unsigned char arg) { settings[0] = settings[1] = 0; settings[2] = arg; return 0xEE; }

static const item_t menu[6] = {
    {"Main", 0, act_none},
    {"Display", 0, act_none},
    {"Bright", 1, act_bright},
    {"Sound", 0, act_none},
    {"Volume", 3, act_volume},
    {"Reset", 0, act_reset},
};

static void note(const char *s)
{
    if (ntrail < sizeof trail - 1)
        trail[ntrail++] = s[0];
}

void main(void)
{
    /* key: a digit enters that item, 'b' goes to the parent, 'x' runs the action */
    static const char keys[] = "1x2xb3x4xxb5x";
    unsigned char cur = 0, i;
    for (i = 0; keys[i]; i++) {
        char k = keys[i];
        if (k >= '0' && k <= '5') {
            cur = k - '0';
            visits[cur]++;
            note(menu[cur].title);
        } else if (k == 'b') {
            cur = menu[cur].parent;
            note("^");
        } else if (k == 'x') {
            result = result * 3 + menu[cur].action(i);
            note("!");
        }
    }
    FINISH();
}
//= settings 00 00 0c
//= trail 44 21 42 21 5e 53 21 56 21 21 5e 52 21 00 00 00 00 00 00 00 00 00 00 00
//= visits 00 01 01 01 01 01
//= result e4
