/* An insertion sort of six readings squeezed into a 10F200's sixteen
   bytes, with a rotate-and-add checksum of the sorted bytes. */
//chips 10F200 10F220 12F508 16F84A
//check v fl
unsigned char v[6];
unsigned char fl;

void main(void)
{
    unsigned char i, j, t;
    for (i = 0; i < 6; i++)
        v[i] = (unsigned char)(i * 97 + 41);
    for (i = 1; i < 6; i++) {
        t = v[i];
        for (j = i; j && v[j - 1] > t; j--)
            v[j] = v[j - 1];
        v[j] = t;
    }
    for (i = 0; i < 6; i++)
        fl = (fl << 1 | fl >> 7) + v[i];
    FINISH();
}
//= v 0e 29 4c 8a ad eb
//= fl 21
