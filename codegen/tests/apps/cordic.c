/* CORDIC in 16-bit fixed point: sine and cosine of an angle by
   rotations, and the magnitude and angle of a vector by vectoring, with
   arithmetic shifts of negative ints and a const table of angles. */
//chips 16F877A 16F628A
//check sc mag ang
/* atan(2^-i) in units of 1/16384 of a quarter turn scaled to 90 deg = 16384 */
static const int atan_tab[12] = {8192, 4836, 2555, 1297, 651, 326, 163, 81, 41, 20, 10, 5};
#define K_INV 9949   /* 0.60725 * 16384 */
int sc[8];
int mag[3];
int ang[3];

static void rotate(int angle, int *s, int *c)
{
    int x = K_INV, y = 0, t;
    unsigned char i;
    for (i = 0; i < 12; i++) {
        if (angle >= 0) {
            t = x - (y >> i);
            y = y + (x >> i);
            x = t;
            angle -= atan_tab[i];
        } else {
            t = x + (y >> i);
            y = y - (x >> i);
            x = t;
            angle += atan_tab[i];
        }
    }
    *s = y;
    *c = x;
}

static void vector(int x, int y, int *m, int *a)
{
    int t, z = 0;
    unsigned char i;
    for (i = 0; i < 12; i++) {
        if (y < 0) {
            t = x - (y >> i);
            y = y + (x >> i);
            x = t;
            z -= atan_tab[i];
        } else {
            t = x + (y >> i);
            y = y - (x >> i);
            x = t;
            z += atan_tab[i];
        }
    }
    *m = (int)(((long)x * K_INV) >> 14);
    *a = z;
}

void main(void)
{
    static const int angles[4] = {0, 5461, -10923, 16000};
    unsigned char k;
    for (k = 0; k < 4; k++)
        rotate(angles[k], &sc[2 * k], &sc[2 * k + 1]);
    vector(3000, 4000, &mag[0], &ang[0]);
    vector(5000, -1200, &mag[1], &ang[1]);
    vector(100, 0, &mag[2], &ang[2]);
    FINISH();
}
//= sc 00 00 ff 3f 01 20 6d 37 93 c8 02 20 f4 3f 5c 02
//= mag 8a 13 17 14 67 00
//= ang c5 25 65 f6 fd ff
