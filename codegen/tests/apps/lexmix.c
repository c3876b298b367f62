/* The corners of the preprocessor and the lexer that configuration
   headers reach: stringizing of strings and character constants,
   expansion before stringizing and pasting, pasting with an empty side,
   a macro renamed by another, #line, character constants in #if, a line
   spliced inside a name, escapes of every kind in character constants
   and adjacent strings, and constants with suffixes and octal digits. */
//chips 16F877A
//check s1 s2 n c q w
#define str(x) #x
#define xstr(x) str(x)
#define cat(a, b) a##b
#define xcat(a, b) cat(a, b)
#define f(x) ((x) + 1)
#define g f
#define twice(x) (2 * (x))
#define EMPTY
#define PASTE_EMPTY(a, b) a##b
#define VERSION 3
#define x_VAL 40
char s1[] = str("a\n" 'b') xstr(VERSION) "\x41" "B" "\101\0z";
char s2[] = xstr(cat(x_, VAL)) str( spaced   out  );
int n[8];
unsigned char c[8];
unsigned char q[3];
unsigned int w[4];
void main(void)
{
    int cat(my, var) = 5;
    int x = 1;
    n[0] = g(2) + f(f(3));
    n[1] = twice(twice(myvar)) + xcat(x_, VAL);
    n[2] = PASTE_EMPTY(, 7) + PASTE_EMPTY(8, ) EMPTY;
    n[3] = __LINE__;
#line 200
    n[4] = __LINE__;
    n[5] = 'A' == 65 ? 1 : 2;
#if 'A' == 65 && VERSION > 2 && !defined(NOPE) && (VERSION * 10 / 4) == 7
    n[6] = 1;
#else
    n[6] = 2;
#endif
    n[7] = x_V\
AL + x;
    c[0] = '\0'; c[1] = '\x7f'; c[2] = '\377'; c[3] = '\''; c[4] = '"'; c[5] = '\\'; c[6] = '\t'; c[7] = '\a';
    for (x = 0; x < (int)sizeof s1; x++) w[3] += s1[x] + s2[x % sizeof s2];
    q[0] = sizeof s1; q[1] = sizeof s2; q[2] = sizeof "ab\0c";
    w[0] = 0x10u + 010 + 10UL; w[1] = 0xFFFFu >> 4; w[2] = 1000 * 60u; w[3] += (unsigned int)-1L;
    FINISH();
}
//= s1 22 61 5c 6e 22 20 27 62 27 33 41 42 41 00 7a 00
//= s2 34 30 73 70 61 63 65 64 20 6f 75 74 00
//= n 08 00 3c 00 0f 00 21 00 c8 00 01 00 01 00 29 00
//= c 00 7f ff 27 22 5c 09 07
//= q 10 0d 05
//= w 22 00 ff 0f 60 ea d2 08
