/* Conway's life on a 16x8 torus, one unsigned int per row: the
   neighbours of a cell counted through wrapped bit tests, the next
   generation built in a second board and copied back, a glider and a
   blinker, the population after each generation. */
//chips 16F877A 16F628A
//check board pop gens_stable
#define W 16
#define H 8
typedef unsigned int row_t;

row_t board[H];
static row_t next[H];
unsigned char pop[12];
unsigned char gens_stable;

#define CELL(b, x, y) (((b)[((y) + H) % H] >> (((x) + W) % W)) & 1)

static unsigned char neighbours(const row_t *b, signed char x, signed char y)
{
    unsigned char n = 0;
    signed char dx, dy;
    for (dy = -1; dy <= 1; dy++)
        for (dx = -1; dx <= 1; dx++)
            if (dx || dy)
                n += CELL(b, x + dx, y + dy);
    return n;
}

static unsigned char count(const row_t *b)
{
    unsigned char y, c = 0;
    row_t r;
    for (y = 0; y < H; y++)
        for (r = b[y]; r; r &= r - 1)
            c++;
    return c;
}

static void step(void)
{
    signed char x, y;
    for (y = 0; y < H; y++) {
        row_t r = 0;
        for (x = 0; x < W; x++) {
            unsigned char n = neighbours(board, x, y);
            if (n == 3 || (n == 2 && CELL(board, x, y)))
                r |= (row_t)1 << x;
        }
        next[y] = r;
    }
    for (y = 0; y < H; y++)
        board[y] = next[y];
}

void main(void)
{
    unsigned char g;
    row_t before[H];
    /* glider at the top left, blinker at the right */
    board[0] = 0x0002;
    board[1] = 0x0004;
    board[2] = 0x0007;
    board[5] = 0x7000;
    for (g = 0; g < 12; g++) {
        unsigned char y, same = 1;
        for (y = 0; y < H; y++)
            before[y] = board[y];
        step();
        pop[g] = count(board);
        for (y = 0; y < H; y++)
            if (before[y] != board[y])
                same = 0;
        gens_stable += same;
    }
    FINISH();
}
//= board 00 00 00 00 00 00 10 00 20 00 38 70 00 00 00 00
//= pop 08 08 08 08 08 08 08 08 08 08 08 08
//= gens_stable 00
