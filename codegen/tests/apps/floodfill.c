/* A paint program's flood fill on an 8x10 grid: a fill by repeated
   passes through row pointers kept in an array, then the same regions
   filled again by an explicit stack of cells through a pointer to rows
   of ten, so the two ways can be compared; region sizes counted, the
   stack's high-water mark kept and the grid folded into a checksum. */
//chips 16F877A 16F887
//check sizes same passes deepest sum
unsigned char grid[8][10];
unsigned char copy[8][10];
unsigned char sizes[4];
unsigned char same;
unsigned char passes;
unsigned char deepest;
unsigned int sum;

static unsigned char *rows[8];

static const unsigned char walls[8][10] = {
    { 0, 0, 1, 0, 0, 0, 0, 1, 0, 0 },
    { 0, 0, 1, 0, 1, 1, 0, 1, 0, 0 },
    { 1, 1, 1, 0, 1, 0, 0, 1, 1, 1 },
    { 0, 0, 0, 0, 1, 0, 0, 0, 0, 0 },
    { 0, 1, 1, 1, 1, 1, 1, 1, 1, 0 },
    { 0, 1, 0, 0, 0, 0, 0, 0, 1, 0 },
    { 0, 1, 0, 1, 1, 1, 1, 0, 1, 0 },
    { 0, 1, 0, 0, 0, 0, 1, 0, 1, 0 },
};

/* the slow way: passes over the grid growing the region from the seed
   until a pass changes nothing */
static unsigned char fill_passes(unsigned char r0, unsigned char c0, unsigned char from, unsigned char to)
{
    unsigned char r, c, n = 1;
    bit changed = 1;
    if (rows[r0][c0] != from)
        return 0;
    rows[r0][c0] = to;
    while (changed) {
        changed = 0;
        for (r = 0; r < 8; r++)
            for (c = 0; c < 10; c++) {
                if (rows[r][c] != from)
                    continue;
                if ((r > 0 && rows[r - 1][c] == to) || (r < 7 && rows[r + 1][c] == to)
                    || (c > 0 && rows[r][c - 1] == to) || (c < 9 && rows[r][c + 1] == to)) {
                    rows[r][c] = to;
                    n++;
                    changed = 1;
                }
            }
        passes++;
    }
    return n;
}

static unsigned char fill_stack(unsigned char (*g)[10], unsigned char r, unsigned char c,
                                unsigned char from, unsigned char to)
{
    unsigned char stack[40];
    unsigned char sp = 0, n = 0, cell;
    stack[sp++] = r * 10 + c;
    while (sp) {
        cell = stack[--sp];
        r = cell / 10;
        c = cell % 10;
        if (g[r][c] != from)
            continue;
        g[r][c] = to;
        n++;
        if (sp >= deepest)
            deepest = sp + 1;
        if (r < 7 && g[r + 1][c] == from && sp < 40) stack[sp++] = cell + 10;
        if (r > 0 && g[r - 1][c] == from && sp < 40) stack[sp++] = cell - 10;
        if (c < 9 && g[r][c + 1] == from && sp < 40) stack[sp++] = cell + 1;
        if (c > 0 && g[r][c - 1] == from && sp < 40) stack[sp++] = cell - 1;
    }
    return n;
}

void main(void)
{
    static const unsigned char seeds[4][2] = { { 0, 0 }, { 0, 3 }, { 0, 8 }, { 5, 2 } };
    unsigned char r, c, k;
    for (r = 0; r < 8; r++) {
        rows[r] = grid[r];
        for (c = 0; c < 10; c++)
            grid[r][c] = copy[r][c] = walls[r][c];
    }
    same = 1;
    for (k = 0; k < 4; k++) {
        sizes[k] = fill_passes(seeds[k][0], seeds[k][1], 0, k + 2);
        if (fill_stack(copy, seeds[k][0], seeds[k][1], 0, k + 2) != sizes[k])
            same = 0;
    }
    for (r = 0; r < 8; r++)
        for (c = 0; c < 10; c++) {
            if (grid[r][c] != copy[r][c])
                same = 0;
            sum = sum * 3 + grid[r][c];
        }
    FINISH();
}
//= sizes 04 1a 04 0d
//= same 01
//= passes 0b
//= deepest 03
//= sum d8 4f
