/* A garage-door controller as a small switch state machine: a single
   button steps the door through open, stop, close, stop; limit switches
   end travel, the light-beam sensor reverses a closing door, and a
   motor-run timer faults out a door that never reaches its limit. */
//chips 10F202 12F509 16F630 16F684
//check trace state faults reversals
enum door { CLOSED, OPENING, OPEN, CLOSING, STOPPED_UP, STOPPED_DOWN, FAULT };
unsigned char trace[8];
unsigned char state, faults, reversals;

/* events: bit 0 button, bit 1 top limit, bit 2 bottom limit, bit 3 beam */
static const unsigned char events[] = {
    1, 0, 0, 2, 0, 1, 0, 8, 0, 0, 1, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0};

void main(void)
{
    unsigned char i, e, run = 0, n = 0;
    state = CLOSED;
    for (i = 0; i < sizeof events; i++) {
        e = events[i];
        switch (state) {
        case CLOSED:
            if (e & 1)
                state = OPENING;
            break;
        case OPENING:
            if (e & 2)
                state = OPEN;
            else if (e & 1)
                state = STOPPED_UP;
            break;
        case OPEN:
            if (e & 1)
                state = CLOSING;
            break;
        case CLOSING:
            if (e & 8) {
                state = OPENING;
                reversals++;
            } else if (e & 4)
                state = CLOSED;
            else if (e & 1)
                state = STOPPED_DOWN;
            break;
        case STOPPED_UP:
            if (e & 1)
                state = CLOSING;
            break;
        case STOPPED_DOWN:
            if (e & 1)
                state = OPENING;
            break;
        default:
            break;
        }
        if (state == OPENING || state == CLOSING) {
            if (++run > 9) {
                state = FAULT;
                faults++;
            }
        } else
            run = 0;
        if (n == 0 || trace[(n - 1) & 7] != state)
            trace[n++ & 7] = state;
    }
    FINISH();
}
//= trace 01 02 03 01 04 03 06 00
//= state 06
//= faults 01
//= reversals 01
