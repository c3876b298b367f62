/* A command table in program memory: structures holding a command's
   name and its handler, looked up by strcmp from lines of a script,
   the arguments read by atoi, unknown commands counted. */
//chips 16F877A 16F628A
//check results nres unknown acc
#include <string.h>
#include <stdlib.h>
int results[8];
unsigned char nres, unknown;
int acc;

static int do_add(int a, int b) { return a + b; }
static int do_sub(int a, int b) { return a - b; }
static int do_mul(int a, int b) { return a * b; }
static int do_div(int a, int b) { return b ? a / b : -1; }
static int do_acc(int a, int b) { acc += a * b; return acc; }

struct command {
    const char *name;
    int (*run)(int, int);
};

static const struct command commands[] = {
    {"add", do_add}, {"sub", do_sub}, {"mul", do_mul}, {"div", do_div}, {"acc", do_acc},
};

static const char *const script[] = {
    "add 12 30", "mul -7 6", "frob 1 2", "div 100 -7", "acc 3 4", "sub 5 500", "acc -2 9", "div 1 0",
    "nop",
};

static const struct command *find(const char *name)
{
    unsigned char i;
    for (i = 0; i < sizeof commands / sizeof commands[0]; i++)
        if (strcmp(commands[i].name, name) == 0)
            return &commands[i];
    return 0;
}

static void run_line(const char *line)
{
    char word[6];
    unsigned char n = 0;
    int a, b;
    const struct command *c;
    while (*line && *line != ' ' && n < sizeof word - 1)
        word[n++] = *line++;
    word[n] = 0;
    c = find(word);
    if (!c) {
        unknown++;
        return;
    }
    a = atoi(line);
    while (*line == ' ')
        line++;
    while (*line && *line != ' ')
        line++;
    b = atoi(line);
    results[nres++] = c->run(a, b);
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < sizeof script / sizeof script[0]; i++)
        run_line(script[i]);
    FINISH();
}
//= results 2a 00 d6 ff f2 ff 0c 00 11 fe fa ff ff ff 00 00
//= nres 07
//= unknown 02
//= acc fa ff
