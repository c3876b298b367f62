/* Software timers driven by a tick loop: an array of structures holding
   reload values and callbacks counted through a switch on an enum. */
//chips 16F877A 16F628A
//check led_toggles samples sends led_state tick_of_send sample_acc
enum event { EV_LED, EV_SAMPLE, EV_SEND, EV_COUNT };
struct timer { unsigned int remaining, reload; unsigned char active; };
static struct timer timers[EV_COUNT] = {{5, 5, 1}, {3, 7, 1}, {20, 0, 1}};
unsigned int led_toggles, samples, sends;
bit led;
unsigned int tick_of_send;
unsigned char sample_acc, led_state;

static void fire(enum event e, unsigned int now)
{
    switch (e) {
    case EV_LED:
        led = !led;
        led_toggles++;
        break;
    case EV_SAMPLE:
        samples++;
        sample_acc += (unsigned char)now;
        if (samples == 6) timers[EV_LED].reload = 2;
        break;
    case EV_SEND:
        sends++;
        tick_of_send = now;
        timers[EV_SAMPLE].active = 0;
        break;
    default:
        break;
    }
}

void main(void)
{
    unsigned int now;
    unsigned char i;
    for (now = 1; now <= 60; now++) {
        for (i = 0; i < EV_COUNT; i++) {
            struct timer *t = &timers[i];
            if (!t->active) continue;
            if (--t->remaining == 0) {
                fire((enum event)i, now);
                if (t->reload) t->remaining = t->reload;
                else t->active = 0;
            }
        }
    }
    led_state = led;
    FINISH();
}
//= led_toggles 0c 00
//= samples 03 00
//= sends 01 00
//= led_state 00
//= tick_of_send 14 00
//= sample_acc 1e
