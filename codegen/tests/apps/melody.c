/* A melody player driven by a 1 ms tick model: a const table of notes
   (a half period in timer counts and a length in sixteenths), rests,
   a tempo, a pin toggled at each half period, staccato gaps between
   notes, and the toggle count per note checked against the pitch. */
//chips 16F877A 16F628A
//check toggles ticks_total notes_played pin_state
enum { C5 = 1911, D5 = 1703, E5 = 1517, F5 = 1432, G5 = 1276, A5 = 1136, REST = 0 };

typedef struct {
    unsigned int half;      /* half period in microseconds, 0 = rest */
    unsigned char len;      /* in sixteenth notes */
} note_t;

static const note_t tune[] = {
    {C5, 2}, {D5, 2}, {E5, 2}, {C5, 2}, {REST, 1}, {E5, 2}, {F5, 2}, {G5, 4}, {REST, 2}, {A5, 1}, {G5, 1},
};
#define NNOTES (sizeof tune / sizeof tune[0])
#define SIXTEENTH_MS 25
#define GAP_MS 3

unsigned int toggles[NNOTES];
unsigned int ticks_total;
unsigned char notes_played;
unsigned char pin_state;

void main(void)
{
    unsigned char i;
    for (i = 0; i < NNOTES; i++) {
        unsigned int ms = tune[i].len * SIXTEENTH_MS;
        unsigned int us_acc = 0, t;
        unsigned int count = 0;
        for (t = 0; t < ms; t++, ticks_total++) {
            if (tune[i].half == REST || t >= ms - GAP_MS)
                continue;
            /* 1000 us pass each tick: toggle as many times as half periods end */
            us_acc += 1000;
            while (us_acc >= tune[i].half) {
                us_acc -= tune[i].half;
                pin_state ^= 1;
                count++;
            }
        }
        toggles[i] = count;
        if (tune[i].half)
            notes_played++;
    }
    FINISH();
}
//= toggles 18 00 1b 00 1e 00 18 00 00 00 1e 00 20 00 4c 00 00 00 13 00 11 00
//= ticks_total 0d 02
//= notes_played 09
//= pin_state 01
