/* Function pointers as a protocol engine uses them: a typedef for a
   handler, a function that returns a handler chosen by a code, a state
   function that returns the next state function (through a struct
   wrapper, the C idiom for a self-referential type), and handlers that
   take and return structures by value. */
//chips 16F877A 16F628A
//check trace ntrace pts
struct pt { int x, y; };
typedef struct pt (*xform_fn)(struct pt);
struct state;
typedef struct state (*state_fn)(char);
struct state { state_fn next; };

unsigned char trace[12];
unsigned char ntrace;
struct pt pts[4];

static struct pt flip(struct pt p) { struct pt r; r.x = -p.y; r.y = p.x; return r; }
static struct pt shift(struct pt p) { p.x += 10; p.y -= 3; return p; }
static struct pt twice(struct pt p) { p.x *= 2; p.y *= 2; return p; }

static xform_fn pick(char code)
{
    switch (code) {
    case 'f': return flip;
    case 's': return shift;
    default: return twice;
    }
}

static struct state st_idle(char c);
static struct state st_num(char c);
static struct state st_end(char c);

static void log_state(unsigned char s) { if (ntrace < sizeof trace) trace[ntrace++] = s; }

static struct state st_idle(char c)
{
    struct state s;
    log_state(1);
    s.next = c >= '0' && c <= '9' ? st_num : c == ';' ? st_end : st_idle;
    return s;
}

static struct state st_num(char c)
{
    struct state s;
    log_state(2);
    s.next = c >= '0' && c <= '9' ? st_num : st_idle;
    return s;
}

static struct state st_end(char c)
{
    struct state s;
    log_state(3);
    (void)c;
    s.next = st_end;
    return s;
}

void main(void)
{
    struct pt p = {3, -4};
    struct state s;
    const char *input = "a12b3;x", *q;
    const char *codes = "fsx";
    unsigned char i;
    for (i = 0; i < 3; i++) {
        p = pick(codes[i])(p);
        pts[i] = p;
    }
    pts[3] = pick('s')(pick('f')(pts[0]));
    s.next = st_idle;
    for (q = input; *q; q++)
        s = s.next(*q);
    FINISH();
}
//= trace 01 01 02 02 01 02 01 00 00 00 00 00
//= ntrace 07
//= pts 04 00 03 00 0e 00 00 00 1c 00 00 00 07 00 01 00
