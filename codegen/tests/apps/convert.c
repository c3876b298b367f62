/* Hand-written itoa, ltoa and atoi of signed numbers into and out of
   character buffers, with a hex form. */
//chips 16F877A 16F628A
//check s1 s2 s3 s4 a1 a2 a3 l1
char s1[8], s2[12], s3[8], s4[6];
int a1, a2, a3;
long l1;

static char *my_itoa(int v, char *out)
{
    char tmp[7];
    unsigned char n = 0;
    unsigned int u = v < 0 ? -(unsigned int)v : (unsigned int)v;
    char *p = out;
    do {
        tmp[n++] = '0' + u % 10;
        u /= 10;
    } while (u);
    if (v < 0) *p++ = '-';
    while (n) *p++ = tmp[--n];
    *p = 0;
    return out;
}

static void my_ltoa(long v, char *out)
{
    char tmp[11];
    unsigned char n = 0;
    unsigned long u = v < 0 ? -(unsigned long)v : (unsigned long)v;
    do {
        tmp[n++] = '0' + (char)(u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0) *out++ = '-';
    while (n) *out++ = tmp[--n];
    *out = '\0';
}

static int my_atoi(const char *s)
{
    int v = 0;
    char neg = 0;
    while (*s == ' ') s++;
    if (*s == '-') { neg = 1; s++; } else if (*s == '+') s++;
    while (*s >= '0' && *s <= '9')
        v = v * 10 + (*s++ - '0');
    return neg ? -v : v;
}

static void hex4(unsigned int v, char *out)
{
    static const char hexd[] = "0123456789ABCDEF";
    signed char i;
    for (i = 3; i >= 0; i--) {
        out[i] = hexd[v & 0xF];
        v >>= 4;
    }
    out[4] = 0;
}

void main(void)
{
    my_itoa(-32768, s1);
    my_ltoa(-1234567890L, s2);
    my_itoa(907, s3);
    hex4(0xBEEF, s4);
    a1 = my_atoi("  -4321xyz");
    a2 = my_atoi("+77");
    a3 = my_atoi(s3) + my_atoi(s1 + 1);
    l1 = 0;
    {
        const char *p = s2 + 1;
        while (*p) l1 = l1 * 10 + (*p++ - '0');
    }
    FINISH();
}
//= s1 2d 33 32 37 36 38 00 00
//= s2 2d 31 32 33 34 35 36 37 38 39 30 00
//= s3 39 30 37 00 00 00 00 00
//= s4 42 45 45 46 00 00
//= a1 1f ef
//= a2 4d 00
//= a3 8b 83
//= l1 d2 02 96 49
