/* Enums with explicit values (gaps, negatives, a value past a byte) in
   switch statements, as a command decoder and an error code mapper. */
//chips 16F877A 16F628A 16F505
//check results codes state_log worst
typedef enum { CMD_NOP = 0, CMD_READ = 0x10, CMD_WRITE = 0x11, CMD_ERASE = 0x20,
               CMD_RESET = 0x7F, CMD_LONG = 300 } command_t;
enum error { E_OK = 0, E_RANGE = -1, E_BUSY = -2, E_CRC = -40 };
enum mode { IDLE = 1, RUN = 2, HALT = 4 };
int results[6];
signed char codes[6];
unsigned char state_log[6];
signed char worst = E_OK;

static enum error run(command_t c, unsigned char arg)
{
    switch (c) {
    case CMD_NOP:
        return E_OK;
    case CMD_READ:
    case CMD_WRITE:
        return arg > 100 ? E_RANGE : E_OK;
    case CMD_ERASE:
        return E_BUSY;
    case CMD_LONG:
        return E_CRC;
    default:
        return E_RANGE;
    }
}

void main(void)
{
    static const command_t cmds[6] = {CMD_NOP, CMD_READ, CMD_WRITE, CMD_ERASE, CMD_LONG, CMD_RESET};
    enum mode m = IDLE;
    unsigned char i;
    for (i = 0; i < 6; i++) {
        enum error e = run(cmds[i], i * 60);
        codes[i] = e;
        results[i] = cmds[i] + e;
        if (e < worst)
            worst = e;
        switch (m) {
        case IDLE: m = e == E_OK ? RUN : IDLE; break;
        case RUN: m = e == E_BUSY ? HALT : RUN; break;
        case HALT: m = IDLE; break;
        }
        state_log[i] = m | (e == E_OK) << 4;
    }
    FINISH();
}
//= results 00 00 10 00 10 00 1e 00 04 01 7e 00
//= codes 00 00 ff fe d8 ff
//= state_log 12 12 02 04 01 01
//= worst d8
