/* A settings line as a serial console receives it ("baud=9600; addr=0x3A;
   gain=-12; mode=fast; mask=0b1011"), split at ';' with strchr, keys
   matched with strncmp after skipping blanks with isspace, numbers read
   with strtol in base 0 (decimal, hex, octal) and by hand for 0b, and
   unknown keys and bad numbers counted. */
//chips 16F877A
//check baud addr gain mode mask unknown bad
#include <string.h>
#include <stdlib.h>
#include <ctype.h>

long baud;
unsigned char addr;
signed char gain;
unsigned char mode;
unsigned char mask;
unsigned char unknown, bad;

static const char *const modes[] = {"slow", "normal", "fast"};

static char *trim(char *s)
{
    char *e;
    while (isspace(*s))
        s++;
    e = s + strlen(s);
    while (e > s && isspace(e[-1]))
        *--e = 0;
    return s;
}

static unsigned char number(const char *v, long *out)
{
    char *end;
    if (v[0] == '0' && tolower(v[1]) == 'b') {
        long n = 0;
        v += 2;
        if (!*v)
            return 0;
        while (*v == '0' || *v == '1')
            n = n * 2 + (*v++ - '0');
        *out = n;
        return *v == 0;
    }
    *out = strtol(v, &end, 0);
    return end != v && *end == 0;
}

static void setting(char *item)
{
    char *eq = strchr(item, '=');
    char *key, *val;
    long n;
    unsigned char i;
    if (!eq) {
        bad++;
        return;
    }
    *eq = 0;
    key = trim(item);
    val = trim(eq + 1);
    if (strcmp(key, "mode") == 0) {
        for (i = 0; i < 3; i++)
            if (strcmp(val, modes[i]) == 0) {
                mode = i;
                return;
            }
        bad++;
        return;
    }
    if (!number(val, &n)) {
        bad++;
        return;
    }
    if (strncmp(key, "baud", 4) == 0 && key[4] == 0) baud = n;
    else if (!strcmp(key, "addr")) addr = (unsigned char)n;
    else if (!strcmp(key, "gain")) gain = (signed char)n;
    else if (!strcmp(key, "mask")) mask = (unsigned char)n;
    else unknown++;
}

void main(void)
{
    char line[96];
    char *p, *semi;
    strcpy(line, " baud = 115200;addr=0x3A ;gain=-12;mode= fast;mask=0b1011;col=7;gain=12x;mode=max;x; addr=017");
    for (p = line; p; p = semi) {
        semi = strchr(p, ';');
        if (semi)
            *semi++ = 0;
        setting(p);
    }
    FINISH();
}
//= baud 00 c2 01 00
//= addr 0f
//= gain f4
//= mode 02
//= mask 0b
//= unknown 01
//= bad 03
