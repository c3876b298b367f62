/* Sorting networks as a sensor front end uses them: a compare-exchange
   macro, the 19-comparator network for eight signed readings, the
   median of five picked by a partial network, and the same network
   over structures keyed by a field. */
//chips 16F877A
//check sorted medians recs swaps
#define CX(a, b) do { if (v[a] > v[b]) { int t_ = v[a]; v[a] = v[b]; v[b] = t_; swaps++; } } while (0)
unsigned char swaps;

static void sort8(int *v)
{
    CX(0, 2); CX(1, 3); CX(4, 6); CX(5, 7);
    CX(0, 4); CX(1, 5); CX(2, 6); CX(3, 7);
    CX(0, 1); CX(2, 3); CX(4, 5); CX(6, 7);
    CX(2, 4); CX(3, 5);
    CX(1, 4); CX(3, 6);
    CX(1, 2); CX(3, 4); CX(5, 6);
}

static int median5(int a, int b, int c, int d, int e)
{
    int v[5];
    v[0] = a, v[1] = b, v[2] = c, v[3] = d, v[4] = e;
    CX(0, 1); CX(3, 4); CX(0, 3); CX(1, 4); CX(1, 2); CX(2, 3); CX(1, 2);
    return v[2];
}

struct rec { unsigned char id; int key; };
#define RX(a, b) do { if (r[a].key > r[b].key) { struct rec t_ = r[a]; r[a] = r[b]; r[b] = t_; } } while (0)
static void sort4(struct rec *r)
{
    RX(0, 1); RX(2, 3); RX(0, 2); RX(1, 3); RX(1, 2);
}

int sorted[3][8];
int medians[4];
struct rec recs[4];

void main(void)
{
    static const int inputs[3][8] = {
        {5, -3, 900, 0, -32768, 32767, 7, 7},
        {1, 2, 3, 4, 5, 6, 7, 8},
        {-1, -2, -3, -4, -5, -6, -7, -8},
    };
    unsigned char i, j;
    for (i = 0; i < 3; i++) {
        for (j = 0; j < 8; j++)
            sorted[i][j] = inputs[i][j];
        sort8(sorted[i]);
    }
    medians[0] = median5(3, 1, 4, 1, 5);
    medians[1] = median5(-100, 200, -300, 400, 0);
    medians[2] = median5(9, 9, 9, 9, 9);
    medians[3] = median5(32767, -32768, 1, -1, 0);
    recs[0].id = 'a'; recs[0].key = 40;
    recs[1].id = 'b'; recs[1].key = -5;
    recs[2].id = 'c'; recs[2].key = 1000;
    recs[3].id = 'd'; recs[3].key = 39;
    sort4(recs);
    FINISH();
}
//= sorted 00 80 fd ff 00 00 05 00 07 00 07 00 84 03 ff 7f 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 f8 ff f9 ff fa ff fb ff fc ff fd ff fe ff ff ff
//= medians 03 00 00 00 09 00 00 00
//= recs 62 fb ff 64 27 00 61 28 00 63 e8 03
//= swaps 1b
