/* A call chain six functions deep with arguments passed down and results
   passed back up, run-time multiplication and division at the bottom,
   and the same functions entered from other depths. */
//chips 16F877A 16F628A
//check r1 r2 r3 trail
long r1, r2;
int r3;
unsigned char trail[8];
unsigned char nt;

static void mark(unsigned char m)
{
    if (nt < sizeof trail)
        trail[nt++] = m;
}

static long f6(long x, int y)
{
    return x * y / 3;
}

static long f5(long x, int y)
{
    mark(5);
    return f6(x + 1, y - 1) + 5;
}

static long f4(long x, int y)
{
    return f5(x * 2, y) - 4;
}

static long f3(long x, int y)
{
    if (y > 100)
        return f6(x, y);
    return f4(x, y + 3) + f5(x, 1);
}

static int f2(int a)
{
    mark(2);
    return (int)(f3(a, a) % 10007);
}

static long f1(int a)
{
    return f3((long)f2(a) * 3, a) ^ 0x55AAL;
}

void main(void)
{
    r1 = f1(17);
    r2 = f3(-1000, 101);
    r3 = f2(-45);
    FINISH();
}
//= r1 14 74 00 00
//= r2 7e 7c ff ff
//= r3 01 05
//= trail 02 05 05 05 05 02 05 05
