/* A menu tree entirely in program memory: const nodes holding a const
   title, a const pointer to an array of child pointers with a count,
   and a parent pointer; navigation by up, down, enter and back keys
   with a current node and cursor, the path shown as titles joined. */
//chips 16F877A 16F628A
//check path visits depth_max leaves
#include <string.h>
struct node {
    const char *title;
    const struct node *const *children;
    unsigned char nchildren;
    const struct node *parent;
    unsigned char id;
};

extern const struct node root, settings, display, sound;

static const struct node contrast = {"Contrast", 0, 0, &display, 10};
static const struct node backlight = {"Backlight", 0, 0, &display, 11};
static const struct node volume = {"Volume", 0, 0, &sound, 20};
static const struct node beep = {"Beep", 0, 0, &sound, 21};
static const struct node about = {"About", 0, 0, &root, 2};
static const struct node *const display_kids[] = {&contrast, &backlight};
static const struct node *const sound_kids[] = {&volume, &beep};
static const struct node *const settings_kids[] = {&display, &sound};
static const struct node *const root_kids[] = {&settings, &about};
const struct node display = {"Display", display_kids, 2, &settings, 3};
const struct node sound = {"Sound", sound_kids, 2, &settings, 4};
const struct node settings = {"Settings", settings_kids, 2, &root, 1};
const struct node root = {"Main", root_kids, 2, 0, 0};

char path[48];
unsigned char visits[6];
unsigned char depth_max;
unsigned char leaves;

static void show_path(const struct node *n)
{
    const struct node *chain[5];
    unsigned char d = 0;
    while (n && d < 5) {
        chain[d++] = n;
        n = n->parent;
    }
    if (d > depth_max)
        depth_max = d;
    path[0] = 0;
    while (d--) {
        strcat(path, chain[d]->title);
        if (d)
            strcat(path, ">");
    }
}

void main(void)
{
    static const char keys[] = "EDEEBBDEUDEDEBBBBE";
    const struct node *cur = &root;
    unsigned char cursor = 0, i, nv = 0;
    for (i = 0; keys[i]; i++) {
        switch (keys[i]) {
        case 'D':
            if (cursor + 1 < cur->nchildren) cursor++;
            break;
        case 'U':
            if (cursor) cursor--;
            break;
        case 'E':
            if (cur->nchildren) {
                cur = cur->children[cursor];
                cursor = 0;
                if (!cur->nchildren)
                    leaves++;
                if (nv < sizeof visits)
                    visits[nv++] = cur->id;
            }
            break;
        case 'B':
            if (cur->parent) {
                const struct node *from = cur;
                cur = cur->parent;
                for (cursor = 0; cur->children[cursor] != from; cursor++)
                    continue;
            }
            break;
        }
        if (i == 12)
            show_path(cur);
    }
    FINISH();
}
//= path 4d 61 69 6e 3e 53 65 74 74 69 6e 67 73 3e 53 6f 75 6e 64 3e 42 65 65 70 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= visits 01 04 14 04 15 01
//= depth_max 04
//= leaves 02
