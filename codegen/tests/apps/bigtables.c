/* Constant tables larger than 256 bytes in program memory: 300 bytes read
   by an int index (past the first 256 too), 80 longs, and a 2-D table of
   ints indexed by variables. */
//chips 16F877A 16F628A
//check sum_lo sum_hi picks lsum lpick grid_sum
static const unsigned char bytes300[300] = {
    11, 48, 85, 122, 159, 196, 233, 14, 51, 88, 125, 162, 199, 236, 17, 54, 91, 128, 165, 202,
    239, 20, 57, 94, 131, 168, 205, 242, 23, 60, 97, 134, 171, 208, 245, 26, 63, 100, 137, 174,
    211, 248, 29, 66, 103, 140, 177, 214, 251, 32, 69, 106, 143, 180, 217, 254, 35, 72, 109, 146,
    183, 220, 1, 38, 75, 112, 149, 186, 223, 4, 41, 78, 115, 152, 189, 226, 7, 44, 81, 118,
    155, 192, 229, 10, 47, 84, 121, 158, 195, 232, 13, 50, 87, 124, 161, 198, 235, 16, 53, 90,
    127, 164, 201, 238, 19, 56, 93, 130, 167, 204, 241, 22, 59, 96, 133, 170, 207, 244, 25, 62,
    99, 136, 173, 210, 247, 28, 65, 102, 139, 176, 213, 250, 31, 68, 105, 142, 179, 216, 253, 34,
    71, 108, 145, 182, 219, 0, 37, 74, 111, 148, 185, 222, 3, 40, 77, 114, 151, 188, 225, 6,
    43, 80, 117, 154, 191, 228, 9, 46, 83, 120, 157, 194, 231, 12, 49, 86, 123, 160, 197, 234,
    15, 52, 89, 126, 163, 200, 237, 18, 55, 92, 129, 166, 203, 240, 21, 58, 95, 132, 169, 206,
    243, 24, 61, 98, 135, 172, 209, 246, 27, 64, 101, 138, 175, 212, 249, 30, 67, 104, 141, 178,
    215, 252, 33, 70, 107, 144, 181, 218, 255, 36, 73, 110, 147, 184, 221, 2, 39, 76, 113, 150,
    187, 224, 5, 42, 79, 116, 153, 190, 227, 8, 45, 82, 119, 156, 193, 230, 11, 48, 85, 122,
    159, 196, 233, 14, 51, 88, 125, 162, 199, 236, 17, 54, 91, 128, 165, 202, 239, 20, 57, 94,
    131, 168, 205, 242, 23, 60, 97, 134, 171, 208, 245, 26, 63, 100, 137, 174, 211, 248, 29, 66,
};
static const unsigned long longs80[80] = {
    0x00000000UL, 0x9E3779B1UL, 0x3C6EF362UL, 0xDAA66D13UL, 0x78DDE6C4UL,
    0x17156075UL, 0xB54CDA26UL, 0x538453D7UL, 0xF1BBCD88UL, 0x8FF34739UL,
    0x2E2AC0EAUL, 0xCC623A9BUL, 0x6A99B44CUL, 0x08D12DFDUL, 0xA708A7AEUL,
    0x4540215FUL, 0xE3779B10UL, 0x81AF14C1UL, 0x1FE68E72UL, 0xBE1E0823UL,
    0x5C5581D4UL, 0xFA8CFB85UL, 0x98C47536UL, 0x36FBEEE7UL, 0xD5336898UL,
    0x736AE249UL, 0x11A25BFAUL, 0xAFD9D5ABUL, 0x4E114F5CUL, 0xEC48C90DUL,
    0x8A8042BEUL, 0x28B7BC6FUL, 0xC6EF3620UL, 0x6526AFD1UL, 0x035E2982UL,
    0xA195A333UL, 0x3FCD1CE4UL, 0xDE049695UL, 0x7C3C1046UL, 0x1A7389F7UL,
    0xB8AB03A8UL, 0x56E27D59UL, 0xF519F70AUL, 0x935170BBUL, 0x3188EA6CUL,
    0xCFC0641DUL, 0x6DF7DDCEUL, 0x0C2F577FUL, 0xAA66D130UL, 0x489E4AE1UL,
    0xE6D5C492UL, 0x850D3E43UL, 0x2344B7F4UL, 0xC17C31A5UL, 0x5FB3AB56UL,
    0xFDEB2507UL, 0x9C229EB8UL, 0x3A5A1869UL, 0xD891921AUL, 0x76C90BCBUL,
    0x1500857CUL, 0xB337FF2DUL, 0x516F78DEUL, 0xEFA6F28FUL, 0x8DDE6C40UL,
    0x2C15E5F1UL, 0xCA4D5FA2UL, 0x6884D953UL, 0x06BC5304UL, 0xA4F3CCB5UL,
    0x432B4666UL, 0xE162C017UL, 0x7F9A39C8UL, 0x1DD1B379UL, 0xBC092D2AUL,
    0x5A40A6DBUL, 0xF878208CUL, 0x96AF9A3DUL, 0x34E713EEUL, 0xD31E8D9FUL,
};
static const int grid[6][9] = {
    -32768, -24849, -16930, -9011, -1092, 6827, 14746, 22665, 30584,
    -27033, -19114, -11195, -3276, 4643, 12562, 20481, 28400, -29217,
    -21298, -13379, -5460, 2459, 10378, 18297, 26216, -31401, -23482,
    -15563, -7644, 275, 8194, 16113, 24032, 31951, -25666, -17747,
    -9828, -1909, 6010, 13929, 21848, 29767, -27850, -19931, -12012,
    -4093, 3826, 11745, 19664, 27583, -30034, -22115, -14196, -6277,
};
unsigned int sum_lo, sum_hi;
unsigned char picks[6];
unsigned long lsum, lpick;
long grid_sum;

void main(void)
{
    // i is an unsigned int because the loops must reach 256 and 300; an unsigned char would wrap
    // to 0 at 256, and the first loop would never end.
    unsigned int i;
    unsigned char k, r, c;
    // Adds the first 256 bytes. The largest possible total is 256 × 255 = 65280, which still fits
    // in sum_lo without wrapping.
    for (i = 0; i < 256; i++)
        sum_lo += bytes300[i];
    // Weights the 44 bytes past index 255 by i & 3, which cycles 0,1,2,3. Every index that is a
    // multiple of 4, including 256, therefore adds nothing.
    for (i = 256; i < 300; i++)
        sum_hi += bytes300[i] * (i & 3);
    // k * 59 + 3 gives the indices 3, 62, 121, 180, 239 and 298. The last one reads past the first
    // 256 bytes through an index computed from a byte variable.
    for (k = 0; k < 6; k++)
        picks[k] = bytes300[k * 59 + 3];
    // Adds k to each long before the xor, with the sum wrapping at 32 bits, so entries that are
    // the same still fold in differently.
    for (k = 0; k < 80; k++)
        lsum ^= longs80[k] + k;
    k = 79;
    // k / 2 is 39. The result is 0xD31E8D9F − 0x1A7389F7 = 0xB8AB03A8, the stored value, which
    // shows both a late and a middle entry are read correctly.
    lpick = longs80[k] - longs80[k / 2];
    // Each entry is cast to long before it is multiplied by r + 1. Without the cast, 30584 × 1
    // would still fit, but a row-6 product such as −30034 × 6 overflows an int.
    for (r = 0; r < 6; r++)
        for (c = 0; c < 9; c++)
            grid_sum += (long)grid[r][c] * (r + 1) - c;
    FINISH();
}
//= sum_lo 80 7f
//= sum_hi e0 1f
//= picks 7a 01 88 0f 96 1d
//= lsum 80 53 d6 70
//= lpick a8 03 ab b8
//= grid_sum 6e fa fc ff
