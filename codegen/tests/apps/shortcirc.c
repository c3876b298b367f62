/* Conditions with side effects as polling loops write them: && and ||
   chains whose right sides increment counters or call functions only
   when reached, ! on function results, a do-while with a compound
   condition, nested ternaries with calls, and two loop variables
   stepped by the comma operator. */
//chips 16F877A 16F628A 16F505
//check calls hits pairs last tern
unsigned char calls[3];
unsigned char hits[4];
unsigned char pairs[6];
unsigned char last;
signed char tern[5];

static unsigned char ready(unsigned char n) { calls[0]++; return (n & 3) == 1; }
static unsigned char busy(unsigned char n) { calls[1]++; return n > 10; }
static unsigned char poll(void) { calls[2]++; return calls[2] >= 4; }

void main(void)
{
    unsigned char i, j, k = 0;
    for (i = 0; i < 16; i++) {
        if (ready(i) && !busy(i))
            hits[0]++;
        if (i > 12 || ready(i + 1) || busy(i))
            hits[1]++;
        if ((i & 1) && (hits[2]++, i > 6))
            hits[3]++;
    }
    do {
        last++;
    } while (!poll() && last < 10 || last == 2);
    for (i = 0, j = 9; i < j && k < sizeof pairs; i += 2, j--)
        pairs[k++] = (unsigned char)(i << 4 | j);
    for (i = 0; i < 5; i++)
        tern[i] = i == 0 ? -1 : i < 2 ? (ready(i) ? 10 : 20) : i & 1 ? -(signed char)i : (signed char)(i * 3);
    FINISH();
}
//= calls 1e 0d 04
//= hits 03 08 08 05
//= pairs 09 28 47 00 00 00
//= last 04
//= tern ff 0a 06 fd 0c
