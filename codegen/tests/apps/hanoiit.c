/* Puzzles that want recursion, written with explicit stacks as firmware
   on a chip without a data stack must: Towers of Hanoi with a stack of
   frames (counting moves and checking every move is legal on pegs kept
   as bit masks), and Ackermann's function with a stack of pending
   values. */
//chips 16F877A 16F628A 16F887
//check moves illegal pegs ack maxdepth
struct frame {
    unsigned char n, from, to, via, stage;
};

unsigned int moves;
unsigned char illegal;
unsigned char pegs[3];
unsigned int ack[4];
unsigned char maxdepth;

static void move_disc(unsigned char d, unsigned char from, unsigned char to)
{
    unsigned char mask = 1 << (d - 1);
    if (!(pegs[from] & mask) || (pegs[from] & (mask - 1)) || (pegs[to] & (mask - 1)))
        illegal++;
    pegs[from] &= ~mask;
    pegs[to] |= mask;
    moves++;
}

static void hanoi(unsigned char n)
{
    struct frame st[8];
    signed char sp = 0;
    struct frame *f;
    st[0].n = n; st[0].from = 0; st[0].to = 2; st[0].via = 1; st[0].stage = 0;
    while (sp >= 0) {
        f = &st[sp];
        if (f->n == 0) {
            sp--;
            continue;
        }
        switch (f->stage++) {
        case 0:
            st[sp + 1].n = f->n - 1;
            st[sp + 1].from = f->from;
            st[sp + 1].to = f->via;
            st[sp + 1].via = f->to;
            st[sp + 1].stage = 0;
            sp++;
            break;
        case 1:
            move_disc(f->n, f->from, f->to);
            st[sp + 1] = *f;
            st[sp + 1].n--;
            st[sp + 1].from = f->via;
            st[sp + 1].via = f->from;
            st[sp + 1].stage = 0;
            sp++;
            break;
        default:
            sp--;
        }
    }
}

static unsigned int ackermann(unsigned char m, unsigned int n)
{
    unsigned char stack[32];
    unsigned char sp = 0;
    stack[sp++] = m;
    while (sp) {
        m = stack[--sp];
        if (m == 0)
            n++;
        else if (n == 0) {
            n = 1;
            stack[sp++] = m - 1;
        } else {
            n--;
            stack[sp++] = m - 1;
            stack[sp++] = m;
        }
        if (sp > maxdepth)
            maxdepth = sp;
    }
    return n;
}

void main(void)
{
    pegs[0] = 0x7F;             /* seven discs */
    hanoi(7);
    ack[0] = ackermann(0, 5);
    ack[1] = ackermann(1, 3);
    ack[2] = ackermann(2, 3);
    ack[3] = ackermann(3, 2);
    FINISH();
}
//= moves 7f 00
//= illegal 00
//= pegs 00 00 7f
//= ack 06 00 05 00 09 00 1d 00
//= maxdepth 1c
