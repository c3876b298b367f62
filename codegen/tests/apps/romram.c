/* Messages that come from program memory and from RAM through the same
   pointers, as a display driver takes both: a const table of prompts, a
   RAM buffer built at run time, a struct holding a const char pointer
   that is switched between the two, strings compared and copied across,
   and a pointer to pointer walked over a mixed array. */
//chips 16F877A 16F887 16F628A 16F690
//check lens sum order picked out
#include <string.h>

struct field {
    const char *label;
    unsigned char width;
};

static const char *const prompts[] = { "Set temp", "Set time", "Alarm", "Exit" };
char ram_label[12];
unsigned char lens[6];
unsigned int sum;
unsigned char order[6];
char picked[3];
char out[24];

static unsigned char hash(const char *s)
{
    unsigned char h = 0;
    while (*s)
        h = (unsigned char)(h * 31 + *s++);
    return h;
}

static void emit(char *dst, const struct field *f)
{
    unsigned char n = strlen(f->label);
    memset(dst, '.', f->width);
    memcpy(dst, f->label, n < f->width ? n : f->width);
    dst[f->width] = 0;
}

void main(void)
{
    const char *mix[6];
    const char **pp;
    struct field f;
    unsigned char i, j, t;
    strcpy(ram_label, "Backlight");
    mix[0] = prompts[1];
    mix[1] = ram_label;
    mix[2] = prompts[3];
    mix[3] = ram_label + 4;
    mix[4] = "Contrast";
    mix[5] = prompts[0];
    for (pp = mix, i = 0; pp < mix + 6; pp++, i++) {
        lens[i] = strlen(*pp);
        sum += hash(*pp) + (unsigned char)**pp;
        order[i] = i;
    }
    /* sort the indices by the strings they name */
    for (i = 1; i < 6; i++)
        for (j = i; j > 0 && strcmp(mix[order[j - 1]], mix[order[j]]) > 0; j--) {
            t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    f.label = prompts[2];
    f.width = 7;
    emit(out, &f);
    f.label = ram_label;
    f.width = 6;
    emit(out + 8, &f);
    f.label = i & 1 ? prompts[0] : ram_label;
    f.width = 9;
    emit(out + 15, &f);
    picked[0] = *mix[order[0]];
    picked[1] = mix[order[5]][1];
    picked[2] = (*(mix + 3))[2];
    FINISH();
}
//= lens 08 09 04 05 08 08
//= sum 9e 04
//= order 01 04 02 05 00 03
//= picked 42 69 67
//= out 41 6c 61 72 6d 2e 2e 00 42 61 63 6b 6c 69 00 42 61 63 6b 6c 69 67 68 74
