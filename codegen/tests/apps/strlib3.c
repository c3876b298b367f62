/* A message assembler built on the library's string functions: memmove
   shifting a buffer over itself both ways, strncat bounded appends,
   strstr and strrchr finding fields, strpbrk and strspn classifying,
   memchr on a binary buffer and toupper over a field, as a modem driver
   edits its reply lines. */
//chips 16F877A 16F887 16F628A
//check buf line offs lens
#include <string.h>
#include <ctype.h>

unsigned char buf[12];
char line[32];
unsigned char offs[5];
unsigned char lens[4];

void main(void)
{
    static const char reply[] = "+CSQ: 17,99\r\nOK";
    unsigned char i;
    const char *p;
    char *q;

    for (i = 0; i < sizeof buf; i++)
        buf[i] = i + 'a';
    memmove(buf + 3, buf, 6);           /* forwards over itself */
    memmove(buf, buf + 5, 4);           /* backwards over itself */
    p = memchr(buf, 'f', sizeof buf);
    offs[0] = p ? (unsigned char)(p - (const char *)buf) : 0xFF;

    strcpy(line, "AT");
    strncat(line, "+CSQ?XYZ", 5);
    strncat(line, " ", 4);
    strncat(line, reply, sizeof line - strlen(line) - 1);
    p = strstr(line, "CSQ: ");
    offs[1] = p ? (unsigned char)(p - line) : 0xFF;
    p = strrchr(line, ',');
    offs[2] = (unsigned char)(p - line);
    p = strpbrk(line, "\r\n");
    offs[3] = (unsigned char)(p - line);
    offs[4] = strstr(line, "ERROR") == NULL;
    lens[0] = (unsigned char)strlen(line);
    lens[1] = (unsigned char)strspn(line + 14, "0123456789");
    lens[2] = (unsigned char)strcspn(line, ":");
    for (q = line; *q && *q != ':'; q++)
        *q = (char)tolower((unsigned char)*q);
    lens[3] = (unsigned char)strcmp(line, "at+csq?") > 0;
    FINISH();
}
//= buf 63 64 65 66 62 63 64 65 66 6a 6b 6c
//= line 61 74 2b 63 73 71 3f 20 2b 63 73 71 3a 20 31 37 2c 39 39 0d 0a 4f 4b 00 00 00 00 00 00 00 00 00
//= offs 03 09 10 13 01
//= lens 17 02 0c 01
