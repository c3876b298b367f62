/* A serial command line as received into RAM: "key=value" settings and
   verbs split on ';', compared with strncmp, numbers by atoi (signed,
   with spaces), a reply built with strcpy and strcat. */
//chips 16F877A 16F628A
//check gain offset mode errors reply nverbs
#include <string.h>
#include <stdlib.h>
int gain = 1, offset;
unsigned char mode, errors, nverbs;
char reply[24];
char line[] = "gain=  -12;off=300;mode=2;reset;mode=9;bogus=1;ping;gain=7";

static void handle(char *cmd)
{
    char *eq = strchr(cmd, '=');
    if (eq) {
        *eq++ = 0;
        if (strcmp(cmd, "gain") == 0)
            gain = atoi(eq);
        else if (strncmp(cmd, "off", 3) == 0)
            offset = atoi(eq);
        else if (!strcmp(cmd, "mode")) {
            int m = atoi(eq);
            if (m > 3)
                errors++;
            else
                mode = (unsigned char)m;
        } else
            errors++;
        return;
    }
    nverbs++;
    if (strcmp(cmd, "reset") == 0) {
        gain = 1;
        strcpy(reply, "RST");
    } else if (strcmp(cmd, "ping") == 0)
        strcat(reply, ",PONG");
    else
        errors++;
}

void main(void)
{
    char *p = line, *semi;
    for (;;) {
        semi = strchr(p, ';');
        if (semi)
            *semi = 0;
        handle(p);
        if (!semi)
            break;
        p = semi + 1;
    }
    FINISH();
}
//= gain 07 00
//= offset 2c 01
//= mode 02
//= errors 02
//= reply 52 53 54 2c 50 4f 4e 47 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= nverbs 02
