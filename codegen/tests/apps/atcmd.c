/* An AT-command interpreter for a modem-style serial interface: a const
   table of command names, handlers as function pointers and argument
   counts, arguments split at commas and read with atoi, replies built
   with sprintf into an output buffer, and ERROR for bad commands. */
//chips 16F877A
//check out volume channel echo nerr
#include <string.h>
#include <stdlib.h>
#include <stdio.h>

char out[96];
static unsigned char olen;
unsigned char volume = 5, channel = 1, echo = 1;
unsigned char nerr;

static void reply(const char *s)
{
    while (*s && olen < sizeof out - 1)
        out[olen++] = *s++;
    out[olen] = 0;
}

typedef char (*handler_t)(unsigned char argc, int *argv);

static char h_vol(unsigned char argc, int *argv)
{
    char tmp[12];
    if (argc == 0) {
        sprintf(tmp, "+VOL:%u\r", volume);
        reply(tmp);
        return 1;
    }
    if (argv[0] < 0 || argv[0] > 15)
        return 0;
    volume = argv[0];
    return 1;
}

static char h_chan(unsigned char argc, int *argv)
{
    if (argv[0] < 1 || argv[0] > 13 || (argc > 1 && argv[1] != 0 && argv[1] != 1))
        return 0;
    channel = argv[0] | (argc > 1 && argv[1] ? 0x80 : 0);
    return 1;
}

static char h_echo(unsigned char argc, int *argv)
{
    echo = argv[0] != 0;
    return 1;
}

static char h_info(unsigned char argc, int *argv)
{
    char tmp[20];
    sprintf(tmp, "V%d C%d E%d\r", volume, channel & 0x7F, echo);
    reply(tmp);
    return 1;
}

static const struct {
    char name[6];
    handler_t fn;
    unsigned char min_args, max_args;
} table[] = {
    {"+VOL", h_vol, 0, 1},
    {"+CHAN", h_chan, 1, 2},
    {"E", h_echo, 1, 1},
    {"I", h_info, 0, 0},
};

static void command(char *line)
{
    int argv[3];
    unsigned char argc = 0, i;
    char *args;
    if (strncmp(line, "AT", 2) != 0)
        goto bad;
    line += 2;
    if (!*line) {
        reply("OK\r");
        return;
    }
    args = strchr(line, '=');
    if (args) {
        char *p = args + 1;
        *args = 0;
        while (*p && argc < 3) {
            argv[argc++] = atoi(p);
            p = strchr(p, ',');
            if (!p) break;
            p++;
        }
    } else if (line[0] == 'E' && line[1]) {
        argv[argc++] = line[1] - '0';
        line[1] = 0;
    }
    for (i = 0; i < sizeof table / sizeof table[0]; i++) {
        if (strcmp(line, table[i].name) != 0)
            continue;
        if (argc < table[i].min_args || argc > table[i].max_args)
            goto bad;
        if (!table[i].fn(argc, argv))
            goto bad;
        reply("OK\r");
        return;
    }
bad:
    nerr++;
    reply("ERROR\r");
}

void main(void)
{
    static const char *const lines[] = {"AT", "AT+VOL=9", "AT+VOL", "AT+CHAN=6,1", "AT+CHAN=14", "ATE0", "ATI", "AT+FOO", "XX"};
    char buf[16];
    unsigned char i;
    for (i = 0; i < sizeof lines / sizeof lines[0]; i++) {
        strcpy(buf, lines[i]);
        command(buf);
    }
    FINISH();
}
//= out 4f 4b 0d 4f 4b 0d 2b 56 4f 4c 3a 39 0d 4f 4b 0d 4f 4b 0d 45 52 52 4f 52 0d 4f 4b 0d 56 39 20 43 36 20 45 30 0d 4f 4b 0d 45 52 52 4f 52 0d 45 52 52 4f 52 0d 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= volume 09
//= channel 86
//= echo 00
//= nerr 03
