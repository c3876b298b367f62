/* The rest of string.h and stdlib.h as command parsing uses them:
   strrchr, strstr, strncpy, memcmp, memmove, memchr, strtok on a
   command line, atoi, atol and strtol in bases 10 and 16. */
//chips 16F877A
//check parts nparts nums lnum hexv cmps found moved tail
#include <string.h>
#include <stdlib.h>
char parts[4][8];
unsigned char nparts;
int nums[3];
long lnum;
long hexv;
signed char cmps[4];
unsigned char found[4];
char moved[12];
char tail[6];

void main(void)
{
    char line[32];
    char *tok, *end;
    unsigned char i;
    strcpy(line, "SET,-42, 017 ,x9");
    for (tok = strtok(line, ","); tok && nparts < 4; tok = strtok(0, ",")) {
        strncpy(parts[nparts], tok, 7);
        parts[nparts][7] = 0;
        nparts++;
    }
    nums[0] = atoi(parts[1]);
    nums[1] = atoi(parts[2]);
    nums[2] = atoi("  +31999x");
    lnum = atol("-2000000000");
    hexv = strtol("0x1F2e", &end, 16) + (*end == 0);
    cmps[0] = strcmp(parts[0], "SET") == 0;
    cmps[1] = memcmp("abc", "abd", 3) < 0;
    cmps[2] = strncmp("ramp", "rate", 2) == 0;
    cmps[3] = strcmp("b", "abc") > 0;
    found[0] = strrchr("a/b/c", '/') - "a/b/c";
    found[1] = strstr("status=ready", "ready") ? 1 : 0;
    found[2] = (char *)memchr("xyzzy", 'z', 5) - "xyzzy";
    found[3] = strstr("abc", "abd") == 0;
    strcpy(moved, "0123456789");
    memmove(moved + 2, moved, 6);
    memmove(moved, moved + 5, 3);
    strncpy(tail, "ab", 5);
    tail[5] = '!';
    FINISH();
}
//= parts 53 45 54 00 00 00 00 00 2d 34 32 00 00 00 00 00 20 30 31 37 20 00 00 00 78 39 00 00 00 00 00 00
//= nparts 04
//= nums d6 ff 11 00 ff 7c
//= lnum 00 6c ca 88
//= hexv 2f 1f 00 00
//= cmps 01 01 01 01
//= found 03 01 02 01
//= moved 33 34 35 31 32 33 34 35 38 39 00 00
//= tail 61 62 00 00 00 21
