/* Constant data past one 256-byte table on a 12-bit chip: a 300-byte
   calibration table summed and folded with its index, strings reached
   through a table of pointers (one empty), and a switch of ten cases
   with a gap and a default serving a lookup. */
//chips 16F505 12F509
//check s x k sw
static const unsigned char big[300] = {
    165, 77, 202, 24, 37, 48, 187, 29, 109, 19, 44, 222, 214, 35, 123, 46,
    217, 30, 63, 114, 31, 203, 25, 113, 23, 68, 148, 214, 73, 60, 157, 92,
    52, 96, 190, 49, 32, 30, 105, 254, 218, 160, 238, 232, 185, 153, 127, 92,
    124, 41, 153, 253, 175, 229, 147, 37, 60, 214, 84, 175, 77, 250, 215, 20,
    39, 160, 174, 179, 254, 233, 35, 47, 138, 242, 33, 31, 158, 228, 145, 197,
    177, 11, 236, 181, 86, 59, 252, 30, 111, 147, 66, 126, 203, 200, 254, 41,
    85, 229, 205, 142, 70, 220, 142, 212, 183, 194, 118, 77, 42, 90, 77, 118,
    119, 6, 248, 93, 134, 144, 2, 74, 214, 189, 163, 64, 27, 233, 200, 203,
    204, 201, 53, 246, 205, 31, 97, 34, 106, 225, 83, 56, 174, 26, 52, 0,
    77, 51, 186, 13, 36, 106, 192, 76, 129, 177, 186, 242, 62, 59, 249, 238,
    245, 247, 159, 43, 73, 52, 175, 135, 245, 82, 11, 105, 185, 75, 13, 152,
    46, 133, 187, 85, 182, 114, 168, 114, 99, 122, 205, 116, 102, 252, 182, 14,
    14, 143, 241, 132, 99, 176, 228, 178, 186, 41, 112, 52, 116, 240, 100, 172,
    104, 247, 0, 245, 176, 43, 61, 198, 102, 244, 91, 222, 170, 44, 202, 237,
    205, 43, 81, 87, 65, 14, 77, 238, 74, 242, 179, 79, 67, 10, 7, 52,
    71, 222, 99, 108, 14, 128, 108, 149, 123, 166, 132, 214, 67, 31, 181, 234,
    215, 66, 77, 9, 225, 93, 2, 76, 88, 72, 242, 61, 31, 166, 247, 54,
    29, 127, 97, 141, 21, 50, 231, 14, 32, 226, 166, 102, 141, 231, 244, 126,
    132, 103, 229, 70, 213, 62, 200, 226, 161, 37, 123, 219,
};
static const char *const words[] = {"alpha", "be", "gamma", "", "delta"};
unsigned int s;
unsigned char x, k[5], sw[12];
static unsigned char sel(unsigned char v)
{
    switch (v) {
    case 0: return 9; case 1: return 8; case 2: return 7; case 3: return 6;
    case 4: return 5; case 5: return 4; case 6: return 3; case 7: return 2;
    case 9: return 1; case 10: return 100; default: return 0xEE;
    }
}
void main(void)
{
    unsigned int i;
    unsigned char j;
    const char *p;
    for (i = 0; i < sizeof big; i++) {
        s += big[i];
        x ^= big[i] + (unsigned char)i;
    }
    for (j = 0; j < 5; j++) {
        for (p = words[j], k[j] = 0; *p; p++)
            k[j] += *p;
    }
    for (j = 0; j < 12; j++)
        sw[j] = sel(j);
    FINISH();
}
//= s e7 94
//= x 21
//= k 06 c7 03 00 0a
//= sw 09 08 07 06 05 04 03 02 ee 01 64 ee
