/* Loops that walk arrays by a byte index: a table filled, summed, copied
   to another array, walked down and searched. */
volatile unsigned char test_done;
unsigned char src[20], dst[20];
unsigned char sum, back, where;

void main(void)
{
    unsigned char i;
    for (i = 0; i < 20; i++)
        src[i] = i * 5 + 1;
    for (i = 0; i < 20; i++)
        sum += src[i];
    for (i = 0; i < 20; i++)
        dst[i] = src[i];
    for (i = 19; i != 0xFF; i--)
        back ^= dst[i];
    for (i = 0; i < 20; i++)
        if (src[i] == 36)
            break;
    where = i;
    test_done = 1;
    for (;;)
        continue;
}
