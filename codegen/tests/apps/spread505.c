/* Globals spread over the banks of a banked 12-bit part: four arrays
   large enough that they land in different banks, a structure beside
   them, and loops that move data between banks in one statement, plus
   a pointer that walks each bank in turn. */
//chips 16F505 12F509 16F684 16F628A
//check a b c mid rec
unsigned char a[10], b[10];
unsigned char c[6];
unsigned char mid;
struct log {
    unsigned char n, last;
    unsigned int sum;
} rec;

static void total(unsigned char *p, unsigned char n)
{
    while (n--) {
        rec.sum += *p;
        rec.last = *p++;
        rec.n++;
    }
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < 10; i++) {
        a[i] = i * 7 + 3;
        b[9 - i] = a[i] ^ 0x55;
    }
    for (i = 0; i < 6; i++)
        c[i] = a[i + 2] + b[i] - a[9 - i];
    mid = a[b[0] & 7] + b[a[1] & 7] + c[5];
    total(a, 10);
    total(b, 3);
    total(c, 6);
    FINISH();
}
//= a 03 0a 11 18 1f 26 2d 34 3b 42
//= b 17 6e 61 78 73 4a 4d 44 5f 56
//= c e6 4b 4c 71 7a 5f
//= mid f4
//= rec 13 5f 06 05
