/* A console's command handling in the style of a desktop program: the
   received line split in place into argc/argv (quoted arguments kept
   whole), handlers of type int (*)(int, char **) looked up by name in
   a table, each walking its argv with a char ** pointer, and their
   return codes collected. */
//chips 16F877A 16F887
//check results reply nreply
#include <string.h>
#include <stdlib.h>
#define MAXARGS 6
int results[6];
char reply[40];
unsigned char nreply;

static void say(const char *s)
{
    while (*s && nreply < sizeof reply - 1)
        reply[nreply++] = *s++;
    reply[nreply] = 0;
}

static int split(char *line, char **argv)
{
    int argc = 0;
    while (*line && argc < MAXARGS) {
        while (*line == ' ')
            *line++ = 0;
        if (!*line)
            break;
        if (*line == '"') {
            argv[argc++] = ++line;
            while (*line && *line != '"')
                line++;
            if (*line)
                *line++ = 0;
        } else {
            argv[argc++] = line;
            while (*line && *line != ' ')
                line++;
        }
    }
    argv[argc] = 0;
    return argc;
}

static int cmd_sum(int argc, char **argv)
{
    int s = 0;
    (void)argc;
    while (*++argv)
        s += atoi(*argv);
    return s;
}

static int cmd_echo(int argc, char **argv)
{
    char **p;
    for (p = argv + 1; p < argv + argc; p++) {
        say(*p);
        say(p + 1 < argv + argc ? "," : ";");
    }
    return argc - 1;
}

static int cmd_len(int argc, char **argv)
{
    int total = 0, i;
    for (i = 1; i < argc; i++)
        total += strlen(argv[i]) * i;
    return total;
}

static int cmd_max(int argc, char **argv)
{
    int m = -32768;
    while (--argc > 0) {
        int v = atoi(*++argv);
        if (v > m) m = v;
    }
    return m;
}

struct command {
    const char *name;
    int (*handler)(int, char **);
};
static const struct command commands[] = {
    {"sum", cmd_sum}, {"echo", cmd_echo}, {"len", cmd_len}, {"max", cmd_max},
};

static int execute(char *line)
{
    char *argv[MAXARGS + 1];
    int argc = split(line, argv);
    unsigned char i;
    if (!argc)
        return -1;
    for (i = 0; i < sizeof commands / sizeof *commands; i++)
        if (!strcmp(argv[0], commands[i].name))
            return commands[i].handler(argc, argv);
    return -2;
}

void main(void)
{
    static const char *const lines[6] = {
        "sum 10 20 -5 300", "echo a \"b c\" d", "len ab cde f",
        "  max -7 -3 -100  ", "reboot now", "   ",
    };
    char buf[32];
    unsigned char i;
    for (i = 0; i < 6; i++) {
        strcpy(buf, lines[i]);
        results[i] = execute(buf);
    }
    FINISH();
}
//= results 45 01 03 00 0b 00 fd ff fe ff ff ff
//= reply 61 2c 62 20 63 2c 64 3b 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= nreply 08
