/* Initialised data as configuration tables are written: nested braces,
   partly initialised arrays and structs (the rest zero), a char array
   exactly the size of its string, arrays sized by their initialisers,
   and const and writable copies of the same values. */
//chips 16F877A 16F628A
//check cfg defaults code rows last
typedef struct {
    unsigned char ch;
    int offset;
    unsigned char flags[3];
} chan_t;
chan_t cfg[4] = {
    {1, -5, {1, 2, 3}},
    {2, 300},
    [3] = {9, -32768, {0, 0, 7}},
};
static const chan_t factory[] = {{1, 0, {1}}, {2, 1}, {3, 2, {0, 4}}};
unsigned char defaults[sizeof factory / sizeof factory[0] * 2];
char code[3] = "ABC";
unsigned char rows[2][3] = {{1, 2}, {4}};
int last[5] = {1, 2};

void main(void)
{
    unsigned char i;
    for (i = 0; i < sizeof factory / sizeof factory[0]; i++) {
        defaults[2 * i] = factory[i].flags[0] + factory[i].flags[1];
        defaults[2 * i + 1] = (unsigned char)factory[i].offset + factory[i].ch;
    }
    cfg[1].flags[2] = code[2];
    rows[1][2] = rows[0][1] + rows[1][0];
    last[4] = last[0] + last[1] + last[3];
    FINISH();
}
//= cfg 01 fb ff 01 02 03 02 2c 01 00 00 43 00 00 00 00 00 00 09 00 80 00 00 07
//= defaults 01 01 00 03 04 05
//= code 41 42 43
//= rows 01 02 00 04 00 06
//= last 01 00 02 00 00 00 00 00 03 00
