/* A hex dump line as a monitor prints it: an address, bytes as two hex
   digits from a digit table, the printable characters, and the dump
   parsed back into bytes with the digits checked. */
//chips 16F877A 16F628A
//check line back nback badhex
char line[40];
unsigned char back[8], nback, badhex;

static const char digits[] = "0123456789ABCDEF";

static char *put_hex(char *p, unsigned char v)
{
    *p++ = digits[v >> 4];
    *p++ = digits[v & 15];
    return p;
}

static signed char hexval(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void main(void)
{
    unsigned char mem[8] = {'H', 'i', 0x00, 0x7F, 0xA5, '~', ' ', 0x1F};
    unsigned int addr = 0x1A30;
    char *p = line;
    unsigned char i;
    const char *q;
    p = put_hex(p, addr >> 8);
    p = put_hex(p, (unsigned char)addr);
    *p++ = ':';
    for (i = 0; i < 8; i++) {
        *p++ = ' ';
        p = put_hex(p, mem[i]);
    }
    *p++ = ' ';
    for (i = 0; i < 8; i++)
        *p++ = mem[i] >= 0x20 && mem[i] < 0x7F ? mem[i] : '.';
    *p = 0;
    q = line + 5;
    while (nback < 8) {
        signed char hi = hexval(q[1]), lo = hexval(q[2]);
        if (hi < 0 || lo < 0) {
            badhex++;
            break;
        }
        back[nback++] = (unsigned char)(hi << 4 | lo);
        q += 3;
    }
    if (hexval('g') >= 0 || hexval('f') != 15)
        badhex += 10;
    FINISH();
}
//= line 31 41 33 30 3a 20 34 38 20 36 39 20 30 30 20 37 46 20 41 35 20 37 45 20 32 30 20 31 46 20 48 69 2e 2e 2e 7e 20 2e 00 00
//= back 48 69 00 7f a5 7e 20 1f
//= nback 08
//= badhex 00
