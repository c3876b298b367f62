/* The run-time library's string functions: strcpy, strcat, strlen,
   strcmp, strncmp, memcpy, memset, strchr, on names and a message. */
//chips 16F877A 16F628A
//check name msg copy cmp1 cmp2 cmp3 len1 len2 pos
#include <string.h>
char name[16], msg[32], copy[8];
int cmp1, cmp2, cmp3;
unsigned char len1, len2, pos;

void main(void)
{
    char *p;
    strcpy(name, "PUMP");
    strcat(name, "-02");
    len1 = strlen(name);
    memset(msg, '.', 10);
    msg[10] = 0;
    memcpy(msg + 2, name, 4);
    strcat(msg, name + 5);
    len2 = strlen(msg);
    cmp1 = strcmp(name, "PUMP-02") == 0;
    cmp2 = strcmp("ABC", "ABD") < 0;
    cmp3 = strncmp(name, "PUMX", 3) == 0 && strncmp(name, "PUMX", 4) != 0;
    p = strchr(msg, 'M');
    pos = p ? (unsigned char)(p - msg) : 0xFF;
    memcpy(copy, "abcdefg", 8);
    copy[3] = 0;
    FINISH();
}
//= name 50 55 4d 50 2d 30 32 00 00 00 00 00 00 00 00 00
//= msg 2e 2e 50 55 4d 50 2e 2e 2e 2e 30 32 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= copy 61 62 63 00 65 66 67 00
//= cmp1 01 00
//= cmp2 01 00
//= cmp3 01 00
//= len1 07
//= len2 0c
//= pos 04
