/* A tokenizer with its position kept in a static pointer between calls,
   as strtok does, returning pointers into the caller's buffer; numbers
   converted by a hand-written parser with a sign and a hex prefix, and
   token kinds counted through a switch on the first character. */
//chips 16F877A 16F628A
//check nums nnums kinds words
static char *pos;
int nums[6];
unsigned char nnums;
unsigned char kinds[3];
char words[2][4];

static char *next_token(char *s)
{
    char *start;
    if (s)
        pos = s;
    while (*pos == ' ' || *pos == ',')
        pos++;
    if (!*pos)
        return 0;
    start = pos;
    while (*pos && *pos != ' ' && *pos != ',')
        pos++;
    if (*pos)
        *pos++ = 0;
    return start;
}

static int parse(const char *s)
{
    int v = 0, sign = 1;
    if (*s == '-') { sign = -1; s++; }
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        for (s += 2; *s; s++)
            v = v * 16 + (*s <= '9' ? *s - '0' : (*s | 0x20) - 'a' + 10);
    } else
        for (; *s; s++)
            v = v * 10 + *s - '0';
    return v * sign;
}

void main(void)
{
    char line[28] = "12,-7 0x1F go,,-0x10 ab 300";
    char *t;
    unsigned char w = 0;
    for (t = next_token(line); t; t = next_token(0)) {
        switch (*t) {
        case '-':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            kinds[0]++;
            if (nnums < 6) nums[nnums++] = parse(t);
            break;
        default:
            kinds[1]++;
            if (w < 2) {
                unsigned char k;
                for (k = 0; k < 3 && t[k]; k++) words[w][k] = t[k];
                w++;
            }
            break;
        }
        kinds[2]++;
    }
    FINISH();
}
//= nums 0c 00 f9 ff 1f 00 f0 ff 2c 01 00 00
//= nnums 05
//= kinds 05 02 07
//= words 67 6f 00 00 61 62 00 00
