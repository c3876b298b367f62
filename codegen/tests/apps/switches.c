/* switch statements as firmware writes them: a dense jump-table case
   list, sparse codes, fall-through between cases, default in the middle,
   and a switch on a char inside a loop. */
//chips 16F877A 16F628A 16F505 12F509
//check dense sparse fall letters
unsigned int dense;
unsigned char sparse, fall;
unsigned char letters[4];

static unsigned char classify(char c)
{
    switch (c) {
    case 'a': case 'e': case 'i': case 'o': case 'u':
        return 0;
    case ' ':
        return 3;
    default:
        if (c >= '0' && c <= '9') return 2;
        return 1;
    }
}

void main(void)
{
    static const char text[] = "pic 16 io";
    unsigned char i;
    for (i = 0; i < 12; i++) {
        switch (i) {
        case 0: dense += 1; break;
        case 1: dense += 20; break;
        case 2: dense += 300; break;
        case 3: dense += 4000; break;
        case 4: dense -= 5; break;
        case 5: dense <<= 1; break;
        case 6: dense ^= 0xFF; break;
        case 7: dense += 7; break;
        default: dense++; break;
        }
        switch (i * 37) {
        case 0: sparse |= 1; break;
        case 111: sparse |= 2; break;
        default: sparse += 8; break;
        case 407: sparse |= 4; break;
        case 5000: sparse = 0; break;
        }
        switch (i & 3) {
        case 0: fall++;
        case 1: fall += 2;
        case 2: fall += 4; break;
        case 3: fall += 8;
        }
    }
    for (i = 0; text[i]; i++)
        letters[classify(text[i])]++;
    FINISH();
}
//= dense 52 21
//= sparse 4f
//= fall 4b
//= letters 03 02 02 02
