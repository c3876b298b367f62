/* Run-length coding on a 12-bit core: a pixel row packed into count and
   value pairs, decoded again and compared, the longest run kept. */
//chips 16F505 12F509 16F877A
//check packed npacked same longest
unsigned char packed[12];
unsigned char npacked, same, longest;

void main(void)
{
    static const unsigned char row[20] = {0, 0, 0, 7, 7, 1, 1, 1, 1, 1, 1, 9, 0, 0, 5, 5, 5, 5, 5, 2};
    unsigned char i = 0, j, n, out;
    while (i < sizeof row && npacked + 2 <= sizeof packed) {
        n = 1;
        while (i + n < sizeof row && row[i + n] == row[i] && n < 15)
            n++;
        packed[npacked++] = n;
        packed[npacked++] = row[i];
        if (n > longest)
            longest = n;
        i += n;
    }
    same = 1;
    out = 0;
    for (i = 0; i < npacked; i += 2)
        for (j = 0; j < packed[i]; j++)
            if (row[out++] != packed[i + 1])
                same = 0;
    if (out != sizeof row)
        same = 0;
    FINISH();
}
//= packed 03 00 02 07 06 01 01 09 02 00 05 05
//= npacked 0c
//= same 00
//= longest 06
