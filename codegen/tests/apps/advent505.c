/* A walk through the rooms of a text game on a 12-bit chip: room
   transitions by switch tables, messages as constant strings reached
   through a table of pointers and summed, a byte mixer and a word hash
   churned between walks, all fed into one output log. */
//chips 16F505 12F509
//check out nout sum
unsigned char out[12];
unsigned char nout;
unsigned int sum;
static const char m0[] = "north", m1[] = "south", m2[] = "eastern gate", m3[] = "west", m4[] = "cellar door";
static const char *const msgs[] = {m0, m1, m2, m3, m4};
static void emit(unsigned char c) { if (nout < sizeof out) out[nout++] = c; sum += c; }
static unsigned char room_a(unsigned char k) { switch (k) { case 0: return 1; case 1: return 2; case 2: return 4; case 3: return 3; default: return 0; } }
static unsigned char room_b(unsigned char k) { switch (k & 3) { case 0: return 3; case 1: return 0; case 2: return 1; default: return 2; } }
static unsigned char mixer(unsigned char a, unsigned char b) { unsigned char i, r = a; for (i = 0; i < (b & 7); i++) r = (unsigned char)(r * 3 + b); return r; }
static unsigned int wmix(unsigned int a, unsigned char b) { return (a << 3) ^ (a >> 5) ^ b; }
static void say(unsigned char m) { const char *p = msgs[m % 5]; unsigned char s = 0; while (*p) s += *p++; emit(s); }
static unsigned char walk(unsigned char start, unsigned char steps)
{
    unsigned char r = start, i;
    for (i = 0; i < steps; i++) {
        r = i & 1 ? room_a(r) : room_b(r + i);
        say(r);
    }
    return r;
}
static unsigned int churn(unsigned char n)
{
    unsigned int h = 0x1234;
    while (n--)
        h = wmix(h, mixer(n, (unsigned char)h));
    return h;
}
void main(void)
{
    unsigned int h;
    unsigned char r;
    r = walk(0, 5);
    h = churn(20);
    emit(r);
    emit((unsigned char)h);
    emit((unsigned char)(h >> 8));
    r = walk(r, 3);
    emit(mixer(r, 0x17));
    FINISH();
}
//= out c3 c3 2b 33 2b 00 22 fc c3 c3 2b 33
//= nout 0c
//= sum 11 05
