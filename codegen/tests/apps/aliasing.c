/* Stores that reach a global by another way than its name, which code
   that remembers register contents must not miss: through local and
   static pointers, inside called functions, through an index and a
   pointer to the same element, a pointer picked at run time, and a
   post-increment through a pointer followed by a read by name. */
//chips 16F877A 16F505 12F509
//check r g h arr
unsigned char g, h, arr[4];
unsigned char r[12];
static unsigned char *gp = &g;
static void bump(void) { g += 3; }
static void poke(unsigned char *p, unsigned char v) { *p = v; }
static unsigned char peek(const unsigned char *p) { return *p; }
void main(void)
{
    unsigned char *p = &g, *q = &arr[1], i = 1, t;
    g = 5;
    *p = 7;
    r[0] = g;
    g = 1;
    bump();
    r[1] = g;
    g = 2;
    poke(&g, 9);
    r[2] = g + peek(&g);
    arr[1] = 4;
    q[0] = 6;
    r[3] = arr[i];
    arr[i] = 8;
    r[4] = *q;
    h = g;
    *gp = 11;
    r[5] = h + g;
    t = g;
    g = t + 1;
    *p += 1;
    r[6] = g - t;
    p = i ? &h : &g;
    h = 20;
    *p -= 5;
    r[7] = h;
    q = arr;
    q[i + 1] = 3;
    arr[2]++;
    r[8] = q[2];
    g = 0x55;
    p = &g;
    t = (*p)++;
    r[9] = t + g;
    r[10] = g;
    arr[3] = 1;
    for (i = 0; i < 3; i++)
        arr[3] += arr[i] + arr[3];
    r[11] = arr[3];
    FINISH();
}
//= r 07 04 12 06 08 14 02 0f 04 ab 56 1c
//= g 56
//= h 0f
//= arr 00 08 04 1c
