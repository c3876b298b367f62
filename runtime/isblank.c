// The blanks that separate words on a line: space and \t.
#include <ctype.h>

int isblank(int c)
{
    unsigned char u = (unsigned char)c;
    return u == ' ' || u == '\t' ? 1 : 0;
}
