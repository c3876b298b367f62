/* A table-driven state machine for a door controller: a two-dimensional
   constant table of next states indexed by state and event, a parallel
   table of action functions called through pointers, guards on a
   counter, and the transitions logged. */
//chips 16F877A 16F628A 16F505
//check log nlog opens alarms motor
enum { CLOSED, OPENING, OPEN, CLOSING, LOCKED, NSTATES };
enum { EV_BUTTON, EV_LIMIT, EV_TIMEOUT, EV_LOCK, EV_OBSTACLE, NEVENTS };

static void act_none(void) {}
static void act_motor_up(void);
static void act_motor_down(void);
static void act_stop(void);
static void act_alarm(void);

static const unsigned char next_state[NSTATES][NEVENTS] = {
    /*            BUTTON   LIMIT   TIMEOUT  LOCK    OBSTACLE */
    /* CLOSED  */ {OPENING, CLOSED, CLOSED, LOCKED, CLOSED},
    /* OPENING */ {CLOSING, OPEN, OPEN, OPENING, OPENING},
    /* OPEN    */ {CLOSING, OPEN, CLOSING, OPEN, OPEN},
    /* CLOSING */ {OPENING, CLOSED, CLOSED, CLOSING, OPENING},
    /* LOCKED  */ {LOCKED, LOCKED, LOCKED, CLOSED, LOCKED},
};
static void (*const action[NSTATES][NEVENTS])(void) = {
    {act_motor_up, act_none, act_none, act_none, act_none},
    {act_motor_down, act_stop, act_stop, act_none, act_none},
    {act_motor_down, act_none, act_motor_down, act_alarm, act_none},
    {act_motor_up, act_stop, act_stop, act_alarm, act_motor_up},
    {act_alarm, act_none, act_none, act_none, act_alarm},
};

unsigned char log[16];
unsigned char nlog;
unsigned char opens, alarms;
signed char motor;

static void act_motor_up(void) { motor = 1; opens++; }
static void act_motor_down(void) { motor = -1; }
static void act_stop(void) { motor = 0; }
static void act_alarm(void) { alarms++; }

static unsigned char state = CLOSED;

static void dispatch(unsigned char ev)
{
    unsigned char to = next_state[state][ev];
    action[state][ev]();
    if (nlog < sizeof log)
        log[nlog++] = (state << 4) | to;
    state = to;
}

void main(void)
{
    static const unsigned char script[14] = {
        EV_BUTTON, EV_LIMIT, EV_TIMEOUT, EV_OBSTACLE, EV_LIMIT, EV_LOCK, EV_BUTTON,
        EV_BUTTON, EV_LOCK, EV_LOCK, EV_BUTTON, EV_BUTTON, EV_TIMEOUT, EV_BUTTON};
    unsigned char i;
    for (i = 0; i < sizeof script; i++)
        dispatch(script[i]);
    FINISH();
}
//= log 01 12 23 31 12 22 23 31 11 11 13 31 12 23 00 00
//= nlog 0e
//= opens 04
//= alarms 01
//= motor ff
