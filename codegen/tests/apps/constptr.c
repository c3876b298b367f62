/* A helper taking `const int *` read from RAM arrays and from constant
   tables alike, as library-style code declares its inputs. */
//chips 16F505 16F877A
//check r1 r2 r3
int data[4] = {1, 2, 3, 4};
static const int ctab[3] = {500, 600, 700};
int r1, r2, r3;

static int total(const int *from, const int *to)
{
    int s = 0;
    while (from < to)
        s += *from++;
    return s;
}

void main(void)
{
    const int *cp = data + 1;
    r1 = total(data, data + 4);
    r2 = total(ctab, ctab + 3);
    r3 = *cp + cp[2];
    FINISH();
}
//= r1 0a 00
//= r2 08 07
//= r3 06 00
