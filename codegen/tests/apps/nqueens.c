/* The n queens by backtracking without recursion, as a self-test
   exercise: a board structure with the columns and both diagonals in
   bit masks, handed by pointer to small helpers that test, place and
   lift a queen, the count of solutions for boards of four to seven, the
   first solution of the 6x6 board kept by column, and the positions
   tried. */
//chips 16F877A 16F887 16F628A
//check counts first6 tries
struct board {
    unsigned char n;
    unsigned char cols[8];
    unsigned char used;
    unsigned int d1, d2;
};

unsigned int counts[4];
unsigned char first6[6];
unsigned int tries;

static bit can_place(const struct board *b, unsigned char row, unsigned char c)
{
    return !(b->used & 1 << c) && !(b->d1 & 1u << (row + c)) && !(b->d2 & 1u << (row + b->n - c));
}

static void put(struct board *b, unsigned char row, unsigned char c)
{
    b->cols[row] = c;
    b->used |= 1 << c;
    b->d1 |= 1u << (row + c);
    b->d2 |= 1u << (row + b->n - c);
}

static unsigned char lift(struct board *b, unsigned char row)
{
    unsigned char c = b->cols[row];
    b->used &= ~(1 << c);
    b->d1 &= ~(1u << (row + c));
    b->d2 &= ~(1u << (row + b->n - c));
    return c;
}

static unsigned int solve(struct board *b, unsigned char *keep)
{
    unsigned char row = 0, c = 0, k;
    unsigned int found = 0;
    for (;;) {
        while (c < b->n && (tries++, !can_place(b, row, c)))
            c++;
        if (c < b->n) {
            put(b, row, c);
            if (row + 1 < b->n) {
                row++;
                c = 0;
                continue;
            }
            if (!found && keep)
                for (k = 0; k < b->n; k++)
                    keep[k] = b->cols[k];
            found++;
            c = lift(b, row) + 1;
        } else {
            if (row == 0)
                break;
            row--;
            c = lift(b, row) + 1;
        }
    }
    return found;
}

void main(void)
{
    struct board b;
    unsigned char n;
    for (n = 4; n < 8; n++) {
        b.n = n;
        b.used = 0;
        b.d1 = b.d2 = 0;
        counts[n - 4] = solve(&b, n == 6 ? first6 : 0);
    }
    FINISH();
}
//= counts 02 00 0a 00 04 00 28 00
//= first6 01 03 05 00 02 04
//= tries 96 12
