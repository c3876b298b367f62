/* Unions for byte access: a long split into bytes and built again, a
   16-bit register pair, a float-free packet with a checksum. */
//chips 16F877A 16F628A 16F505
//check d reg b0 b1 b2 b3 hiword swapped rebuilt csum
union word { unsigned int w; unsigned char b[2]; };
union dword { unsigned long l; unsigned int w[2]; unsigned char b[4]; };
union dword d;
union word reg;
unsigned char b0, b1, b2, b3;
unsigned int hiword, swapped;
unsigned long rebuilt;
unsigned char csum;

void main(void)
{
    union dword e;
    unsigned char i;
    d.l = 0x12345678UL;
    b0 = d.b[0]; b1 = d.b[1]; b2 = d.b[2]; b3 = d.b[3];
    hiword = d.w[1];
    e.b[0] = b3; e.b[1] = b2; e.b[2] = b1; e.b[3] = b0;
    rebuilt = e.l + 1;
    reg.b[0] = 0x34;
    reg.b[1] = 0x12;
    reg.w += 0x00F0;
    swapped = (reg.w << 8) | (reg.w >> 8);
    for (i = 0; i < 4; i++)
        csum -= e.b[i];
    d.w[0] ^= 0xFFFF;
    FINISH();
}
//= d 87 a9 34 12
//= reg 24 13
//= b0 78
//= b1 56
//= b2 34
//= b3 12
//= hiword 34 12
//= swapped 13 24
//= rebuilt 13 34 56 78
//= csum ec
