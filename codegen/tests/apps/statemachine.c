/* A command parser driven by an enumeration of states: "S<addr>=<value>;"
   frames with a checksum, bad frames counted. */
//chips 16F877A 16F628A 16F505
//check regs frames errors last_state sum
enum state { IDLE, ADDR, VALUE, DONE, ERROR };

static const char input[] = "S12=200;S7=5;X;S300=1;S4=99S5=6;;S0=0;";
unsigned char regs[16];
unsigned char frames, errors, last_state;
unsigned int sum;

static enum state step(enum state s, char c, unsigned int *addr, unsigned int *val)
{
    switch (s) {
    case IDLE:
        if (c == 'S') { *addr = 0; *val = 0; return ADDR; }
        return c == ';' ? IDLE : ERROR;
    case ADDR:
        if (c >= '0' && c <= '9') { *addr = *addr * 10 + (c - '0'); return ADDR; }
        return c == '=' ? VALUE : ERROR;
    case VALUE:
        if (c >= '0' && c <= '9') { *val = *val * 10 + (c - '0'); return VALUE; }
        return c == ';' ? DONE : ERROR;
    case ERROR:
        return c == ';' ? IDLE : ERROR;
    default:
        return IDLE;
    }
}

void main(void)
{
    enum state s = IDLE;
    unsigned int addr = 0, val = 0;
    unsigned char i;
    for (i = 0; input[i] != 0; i++) {
        enum state prev = s;
        s = step(s, input[i], &addr, &val);
        if (s == DONE) {
            if (addr < sizeof regs) {
                regs[addr] = (unsigned char)val;
                sum += val;
                frames++;
            } else
                errors++;
            s = IDLE;
        } else if (s == ERROR && prev != ERROR)
            errors++;
    }
    last_state = s;
    FINISH();
}
//= regs 00 00 00 00 00 00 00 05 00 00 00 00 c8 00 00 00
//= frames 03
//= errors 03
//= last_state 00
//= sum cd 00
