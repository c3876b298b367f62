/* A ring-tone player's parser for the "name:d=4,o=5,b=125:8e6,8d#6,..."
   text form: defaults read by key, each note's duration, letter, sharp,
   dot and octave, the note turned into a timer reload through a table
   of periods shifted per octave, and its length in milliseconds. */
//chips 16F877A
//check name nnotes reload ms total_ms
#include <ctype.h>
#include <string.h>
#include <stdlib.h>

static const char song[] = "Tune:d=4,o=5,b=100:8e6,8d#6,e6.,p,16c,2g#4,32a,c7,8p,f.";

/* half periods in microseconds for octave 4, c to b */
static const unsigned int half_us[12] = {1911, 1804, 1703, 1607, 1517, 1432, 1351, 1276, 1204, 1136, 1073, 1012};
static const signed char letter_semitone[7] = {9, 11, 0, 2, 4, 5, 7};   /* a..g */

char name[8];
unsigned char nnotes;
unsigned int reload[12];
unsigned int ms[12];
unsigned long total_ms;

static unsigned char number(const char **p)
{
    unsigned char n = 0;
    while (isdigit(**p))
        n = n * 10 + (*(*p)++ - '0');
    return n;
}

void main(void)
{
    char text[sizeof song];
    const char *p;
    unsigned char def_d = 4, def_o = 6, bpm = 63;
    unsigned int whole_ms;
    strcpy(text, song);
    p = strchr(text, ':');
    memcpy(name, text, p - text);
    name[p - text] = 0;
    p++;
    while (*p != ':') {
        char key = *p;
        p += 2;                     /* key and '=' */
        if (key == 'd') def_d = number(&p);
        else if (key == 'o') def_o = number(&p);
        else if (key == 'b') bpm = number(&p);
        if (*p == ',') p++;
    }
    p++;
    whole_ms = (unsigned int)(60000UL * 4 / bpm);
    while (*p && nnotes < 12) {
        unsigned char dur = number(&p), oct, dotted = 0;
        signed char semi;
        char c = tolower(*p++);
        if (!dur) dur = def_d;
        semi = c == 'p' ? -1 : letter_semitone[c - 'a'];
        if (*p == '#') { semi++; p++; }
        if (*p == '.') { dotted = 1; p++; }
        oct = isdigit(*p) ? *p++ - '0' : def_o;
        if (*p == '.') { dotted = 1; p++; }
        ms[nnotes] = whole_ms / dur;
        if (dotted) ms[nnotes] += ms[nnotes] / 2;
        if (semi < 0)
            reload[nnotes] = 0;
        else {
            semi += (oct - 4) * 12;
            reload[nnotes] = half_us[semi % 12] >> (semi / 12);
        }
        total_ms += ms[nnotes];
        nnotes++;
        if (*p == ',') p++;
    }
    FINISH();
}
//= name 54 75 6e 65 00 00 00 00
//= nnotes 0a
//= reload 7b 01 91 01 7b 01 00 00 bb 03 b4 04 38 02 ee 00 00 00 cc 02 00 00 00 00
//= ms 2c 01 2c 01 84 03 58 02 96 00 b0 04 4b 00 58 02 2c 01 84 03 00 00 00 00
//= total_ms cd 14 00 00
