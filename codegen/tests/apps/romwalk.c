/* Walking constant tables in program memory by pointer as well as by
   index: negative indexes and predecrements on a pointer into a byte
   table, the distance and order of two such pointers, a pointer to a
   table of structures holding string pointers and longs stepped back and
   forth, and a local array initialised from values computed at run time. */
//chips 16F877A 16F505 16F628A
//check r l
struct ent { const char *name; long val; unsigned char tag; };
static const struct ent tab[4] = {{"one", 1L, 'a'}, {"million", 1000000L, 'b'}, {"neg", -70000L, 'c'}, {"", 0x7FFFFFFFL, 'd'}};
static const unsigned char bytes[8] = {10, 20, 30, 40, 50, 60, 70, 80};
unsigned char r[10];
long l[3];
void main(void)
{
    const unsigned char *p = bytes + 4, *q;
    const struct ent *e = &tab[3];
    int x = 3, y = -4;
    int loc[4] = {x, y, x + y, x * y};
    unsigned char i;
    r[0] = p[-1];
    r[1] = *(p - 3) + p[3];
    p += 2;
    r[2] = p[-2] ^ *--p;
    q = &bytes[7];
    r[3] = (unsigned char)(q - p);
    r[4] = q > p && p >= bytes;
    l[0] = e[-1].val;
    l[1] = (e - 2)->val + (--e)->val;
    r[5] = e->name[1];
    r[6] = tab[1].name[6] + e[1].tag;
    l[2] = 0;
    for (e = tab; e < tab + 4; e++)
        l[2] += e->val >> (e->tag - 'a');
    for (i = 4; i-- > 0;)
        r[7] += (unsigned char)loc[i];
    r[8] = (unsigned char)(loc[2] * loc[3]);
    r[9] = (unsigned char)(sizeof tab / sizeof tab[0]) + (unsigned char)(&tab[3] - &tab[0]);
    FINISH();
}
//= r 28 64 0e 02 01 65 d2 f2 0c 07
//= l 90 ee fe ff d0 30 0e 00 c4 5c 07 10
