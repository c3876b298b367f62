/* Globals spread over all four banks: arrays large enough that the
   linker must place them apart, copied and summed across banks. */
//chips 16F877A
//check w0 total check cross buf3
unsigned char buf0[50];
unsigned char buf1[50];
unsigned char buf2[80];
unsigned char buf3[80];
unsigned int w0[10];
long total;
unsigned int check;
unsigned char cross;

void main(void)
{
    unsigned char i;
    for (i = 0; i < 50; i++) {
        buf0[i] = i;
        buf1[i] = 255 - i;
    }
    for (i = 0; i < 80; i++) {
        buf2[i] = buf0[i % 50] + buf1[(i * 3) % 50];
        buf3[79 - i] = buf2[i] ^ 0x5A;
    }
    for (i = 0; i < 10; i++)
        w0[i] = buf3[i * 7] * 256u + buf2[i * 8];
    for (i = 0; i < 80; i++)
        total += (long)buf2[i] * buf3[i];
    for (i = 0; i < 10; i++)
        check = (check << 1) ^ w0[i];
    cross = buf0[49] + buf1[0] + buf2[79] + buf3[0];
    FINISH();
}
//= w0 ff ad ef 5f df bb 01 b5 f1 a7 13 51 03 43 f3 af e3 59 05 85
//= total 28 a7 18 00
//= check c7 c0
//= cross d4
//= buf3 ad a3 a1 a7 a5 5b 59 5f 5d 53 51 57 55 85 bb b9 bf bd b3 b1 b7 b5 ab a9 af ad a3 a1 a7 a5 5b 59 5f 5d 53 51 57 55 4b 49 4f 4d 43 41 47 45 b5 ab a9 af ad a3 a1 a7 a5 5b 59 5f 5d 53 51 57 55 85 bb b9 bf bd b3 b1 b7 b5 ab a9 af ad a3 a1 a7 a5
