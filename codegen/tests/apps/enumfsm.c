/* A traffic-light controller as an enumeration-driven state machine with
   nested switches on state and event, a pedestrian request latched in a
   bit, and a log of the states entered. */
//chips 16F877A 16F628A 16F505 12F509
//check log nlog walks ticks
enum light { RED, RED_AMBER, GREEN, AMBER, WALK };
enum event { EV_TICK, EV_BUTTON, EV_FAULT };

unsigned char log[16];
unsigned char nlog, walks, ticks;
static enum light state = RED;
static unsigned char timer;
static bit request;

static void enter(enum light s, unsigned char t)
{
    state = s;
    timer = t;
    if (nlog < sizeof log)
        log[nlog++] = (unsigned char)s;
}

static void step(enum event ev)
{
    switch (state) {
    case RED:
    case WALK:
        switch (ev) {
        case EV_TICK:
            if (--timer == 0) {
                if (state == RED && request) {
                    request = 0;
                    walks++;
                    enter(WALK, 3);
                } else
                    enter(RED_AMBER, 1);
            }
            break;
        case EV_BUTTON:
            request = 1;
            break;
        default:
            enter(RED, 5);
        }
        break;
    case GREEN:
        if (ev == EV_BUTTON) {
            request = 1;
            if (timer > 2)
                timer = 2;
        } else if (ev == EV_TICK && --timer == 0)
            enter(AMBER, 2);
        else if (ev == EV_FAULT)
            enter(RED, 5);
        break;
    default:
        switch (ev) {
        case EV_FAULT:
            enter(RED, 5);
            break;
        case EV_TICK:
            if (--timer == 0)
                enter(state == AMBER ? RED : GREEN, state == AMBER ? 2 : 6);
            break;
        case EV_BUTTON:
            request = 1;
        }
    }
}

void main(void)
{
    static const unsigned char script[] = "ttbttttttttbtttttfttttttbttttttt";
    unsigned char i;
    timer = 2;
    for (i = 0; script[i]; i++) {
        if (script[i] == 't')
            ticks++;
        step(script[i] == 't' ? EV_TICK : script[i] == 'b' ? EV_BUTTON : EV_FAULT);
    }
    FINISH();
}
//= log 01 02 03 00 04 00 01 02 03 00 04 00 00 00 00 00
//= nlog 0b
//= walks 02
//= ticks 1c
