/* The core of a falling-block game on a 10-wide board of unsigned int
   rows: pieces as 4x4 masks in a const table of rotations, collision by
   shifted row masks, a scripted sequence of moves and drops, full rows
   cleared with the rows above moved down, and the score. */
//chips 16F877A 16F628A
//check board score lines placed
#define W 10
#define H 16
#define FULL ((1u << W) - 1)

/* rows of a 4x4 piece, bit 3 leftmost */
static const unsigned char shapes[3][4][4] = {
    { {0x0, 0xF, 0x0, 0x0}, {0x2, 0x2, 0x2, 0x2}, {0x0, 0xF, 0x0, 0x0}, {0x2, 0x2, 0x2, 0x2} },  /* I */
    { {0x6, 0x6, 0x0, 0x0}, {0x6, 0x6, 0x0, 0x0}, {0x6, 0x6, 0x0, 0x0}, {0x6, 0x6, 0x0, 0x0} },  /* O */
    { {0x4, 0xE, 0x0, 0x0}, {0x4, 0x6, 0x4, 0x0}, {0x0, 0xE, 0x4, 0x0}, {0x4, 0xC, 0x4, 0x0} },  /* T */
};

unsigned int board[H];
unsigned int score;
unsigned char lines;
unsigned char placed;

/* x: column of the mask's leftmost bit, counted from the left */
static unsigned int row_mask(unsigned char bits, signed char x)
{
    signed char sh = W - 4 - x;
    unsigned int m = bits;
    if (sh >= 0)
        return m << sh;
    return m >> -sh | (m & ((1u << -sh) - 1) ? 0x8000u : 0);
}

static unsigned char fits(unsigned char p, unsigned char rot, signed char x, signed char y)
{
    unsigned char r;
    for (r = 0; r < 4; r++) {
        unsigned char bits = shapes[p][rot][r];
        unsigned int m;
        if (!bits)
            continue;
        m = row_mask(bits, x);
        if (m & ~FULL)
            return 0;
        if (y + r >= H || (m & board[y + r]))
            return 0;
    }
    return 1;
}

static void drop(unsigned char p, unsigned char rot, signed char x)
{
    signed char y = 0;
    unsigned char r, cleared = 0;
    if (!fits(p, rot, x, 0))
        return;
    while (fits(p, rot, x, y + 1))
        y++;
    for (r = 0; r < 4; r++)
        if (shapes[p][rot][r])
            board[y + r] |= row_mask(shapes[p][rot][r], x);
    placed++;
    for (r = H; r-- > 0;) {
        while (board[r] == FULL) {
            unsigned char k;
            for (k = r; k > 0; k--)
                board[k] = board[k - 1];
            board[0] = 0;
            cleared++;
        }
    }
    lines += cleared;
    score += cleared == 0 ? 1 : cleared == 1 ? 40 : cleared == 2 ? 100 : cleared == 3 ? 300 : 1200;
}

void main(void)
{
    static const struct { unsigned char p, rot; signed char x; } moves[] = {
        {0, 0, 0}, {0, 0, 4}, {1, 0, 7}, {1, 0, -1}, {2, 2, 2}, {0, 1, 7}, {0, 0, 0}, {0, 0, 4},
        {1, 0, 7}, {2, 0, 3}, {0, 1, -2}, {2, 3, 5}, {1, 0, 11},
    };
    unsigned char i;
    for (i = 0; i < sizeof moves / sizeof moves[0]; i++)
        drop(moves[i].p, moves[i].rot, moves[i].x);
    FINISH();
}
//= board 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 02 0b 02 39 02 79 02 fd 03 e1 03 43 03
//= score 33 00
//= lines 01
//= placed 0c
