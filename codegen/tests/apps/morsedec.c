/* A Morse decoder for a key input: mark and space lengths in ticks
   classified against an adaptive dot length, dots and dashes walked
   down a binary tree held as a heap-ordered string, letter and word
   gaps ending characters, and the speed estimate updated per mark. */
//chips 16F877A 16F628A 16F505
//check text dot_len unknown
static const char tree[] = " ETIANMSURWDKGOHVF?L?PJBXCYZQ??54?3???2??+????16=/?????7???8?90";
char text[16];
unsigned char ntext;
unsigned char dot_len = 6;
unsigned char unknown;
static unsigned char node = 1;

static void end_char(void)
{
    if (node > 1 && ntext < sizeof text - 1) {
        char c = node < sizeof tree ? tree[node - 1] : '?';
        if (c == '?') unknown++;
        text[ntext++] = c;
    }
    node = 1;
}

static void mark(unsigned char t)
{
    if (t < 2 * dot_len) {
        node = node * 2;
        dot_len = (unsigned char)((dot_len * 3 + t + 2) / 4);
    } else {
        node = node * 2 + 1;
        dot_len = (unsigned char)((dot_len * 3 + t / 3 + 2) / 4);
    }
    if (node >= 128) node = 127;
}

static void space(unsigned char t)
{
    if (t >= 2 * dot_len) end_char();
    if (t >= 5 * dot_len && ntext && text[ntext - 1] != ' ' && ntext < sizeof text - 1)
        text[ntext++] = ' ';
}

/* "SOS 73" keyed at a drifting speed: '.' a dot, '-' a dash, ' ' a letter gap, '/' a word gap */
static const char keyed[] = "... --- .../--... ...-- ..--..";

void main(void)
{
    unsigned char i, u = 6;
    for (i = 0; keyed[i]; i++) {
        char c = keyed[i];
        if (c == '.' || c == '-') {
            if (i) space(u);
            mark(c == '.' ? u : 3 * u + 1);
        } else {
            space(c == ' ' ? 3 * u : 7 * u);
            while (keyed[i + 1] == ' ' || keyed[i + 1] == '/') i++;
            mark(keyed[i + 1] == '.' ? u : 3 * u);
            i++;
        }
        if ((i & 7) == 7 && u < 9) u++;
    }
    space(20 * u);
    end_char();
    FINISH();
}
//= text 53 4f 53 20 37 33 3f 20 00 00 00 00 00 00 00 00
//= dot_len 06
//= unknown 01
