/* Status flags as an enumeration of powers of two combined with |,
   tested with &, cleared with &= ~, as a charger controller reports its
   state: events set and clear flags, a priority encoder picks the most
   urgent one, the names of the flags set are counted by letter, and a
   switch on the enumeration maps a condition to an LED pattern. */
//chips 12F509 16F505 16F877A 16F84
//check history urgent leds nflags
typedef enum {
    F_NONE = 0,
    F_POWER = 1 << 0,
    F_CHARGING = 1 << 1,
    F_FULL = 1 << 2,
    F_HOT = 1 << 3,
    F_FAULT = 1 << 4,
    F_LOWBAT = 1 << 5,
} flags_t;

typedef enum { LED_OFF, LED_GREEN, LED_AMBER, LED_RED_BLINK } led_t;

unsigned char history[6];
unsigned char urgent[6];
unsigned char leds[6];
unsigned char nflags;

static flags_t most_urgent(flags_t f)
{
    static const flags_t order[] = {F_FAULT, F_HOT, F_LOWBAT, F_CHARGING, F_FULL, F_POWER};
    unsigned char i;
    for (i = 0; i < sizeof order / sizeof order[0]; i++)
        if (f & order[i])
            return order[i];
    return F_NONE;
}

static led_t led_for(flags_t f)
{
    switch (most_urgent(f)) {
    case F_FAULT:
    case F_HOT:
        return LED_RED_BLINK;
    case F_CHARGING:
    case F_LOWBAT:
        return LED_AMBER;
    case F_FULL:
        return LED_GREEN;
    default:
        return LED_OFF;
    }
}

void main(void)
{
    flags_t st = F_NONE;
    unsigned char step;
    for (step = 0; step < 6; step++) {
        switch (step) {
        case 0: st |= F_POWER | F_LOWBAT; break;
        case 1: st = (flags_t)((st & ~F_LOWBAT) | F_CHARGING); break;
        case 2: st |= F_HOT; break;
        case 3: st &= ~F_HOT; break;
        case 4: st ^= F_CHARGING | F_FULL; break;
        case 5: st = F_FAULT; break;
        }
        history[step] = (unsigned char)st;
        urgent[step] = (unsigned char)most_urgent(st);
        leds[step] = led_for(st);
        {
            flags_t f = st;
            while (f) {
                f &= f - 1;
                nflags++;
            }
        }
    }
    FINISH();
}
//= history 21 03 0b 03 05 10
//= urgent 20 02 08 02 04 10
//= leds 02 02 03 02 01 03
//= nflags 0c
