/* The preprocessor as a firmware code base leans on it: an X-macro list
   that makes an enumeration, a string table and a handler table; token
   pasting that names registers; stringizing for log tags; a variadic
   logging macro that counts its arguments; conditions on arithmetic of
   configuration macros; and __LINE__ captured into data. */
//chips 16F877A 16F887 16F628A
//check handled tags nargs cfgval line_delta regs
#define BAUD 9600
#define FOSC 4000000UL
#define DIVISOR ((FOSC / 16 / BAUD) - 1)
#if DIVISOR > 255
#error "divisor too large"
#elif (DIVISOR & 1) && defined(BAUD)
#define ODD_DIVISOR 1
#else
#define ODD_DIVISOR 0
#endif

#define COMMANDS(X) \
    X(PING, 'p')    \
    X(READ, 'r')    \
    X(WRITE, 'w')   \
    X(RESET, 'x')

#define AS_ENUM(name, ch) CMD_##name,
#define AS_CHAR(name, ch) ch,
#define AS_NAME(name, ch) #name,
#define AS_HANDLER(name, ch) do_##name,

enum { COMMANDS(AS_ENUM) CMD_COUNT };

unsigned char handled[CMD_COUNT];
char tags[12];
unsigned char nargs[4];
unsigned char cfgval[3];
unsigned char line_delta;
unsigned char regs[3];

static void do_PING(void) { handled[CMD_PING]++; }
static void do_READ(void) { handled[CMD_READ] += 2; }
static void do_WRITE(void) { handled[CMD_WRITE] += 3; }
static void do_RESET(void) { handled[CMD_RESET] = 0x80; }

static const char cmd_chars[] = { COMMANDS(AS_CHAR) 0 };
static const char *const cmd_names[] = { COMMANDS(AS_NAME) };
static void (*const cmd_handlers[])(void) = { COMMANDS(AS_HANDLER) };

#define NARGS_(a, b, c, d, e, n, ...) n
#define NARGS(...) NARGS_(__VA_ARGS__, 5, 4, 3, 2, 1, 0)
#define LOG(tag, ...) log_event(#tag, NARGS(__VA_ARGS__))

static unsigned char nlog;
static void log_event(const char *tag, unsigned char n)
{
    if (nlog < 4) {
        tags[nlog * 3] = tag[0];
        tags[nlog * 3 + 1] = tag[1];
        tags[nlog * 3 + 2] = '0' + n;
        nargs[nlog] = n;
        nlog++;
    }
}

#define REG(n) reg_##n
#define SET_REG(n, v) (REG(n) = (v))
static unsigned char reg_0, reg_1, reg_2;

void main(void)
{
    static const char input[] = "prwxpzw";
    unsigned char i, k;
    unsigned char first_line = __LINE__;
    for (i = 0; input[i]; i++)
        for (k = 0; k < CMD_COUNT; k++)
            if (cmd_chars[k] == input[i]) {
                cmd_handlers[k]();
                break;
            }
    LOG(START, 1);
    LOG(DATA, 1, 2, 3);
    LOG(ERR, cmd_names[1], 'x');
    LOG(QUIT, 1, 2, 3, 4, 5);
    line_delta = __LINE__ - first_line;
    cfgval[0] = (unsigned char)DIVISOR;
    cfgval[1] = ODD_DIVISOR;
    cfgval[2] = cmd_names[CMD_WRITE][1];
    SET_REG(0, 0x11);
    SET_REG(1, REG(0) << 1);
    SET_REG(2, REG(1) + REG(0));
    regs[0] = reg_0;
    regs[1] = reg_1;
    regs[2] = reg_2;
    FINISH();
}
//= handled 02 02 06 80
//= tags 53 54 31 44 41 33 45 52 32 51 55 35
//= nargs 01 03 02 05
//= cfgval 19 01 52
//= line_delta 0b
//= regs 11 22 33
