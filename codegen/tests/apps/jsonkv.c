/* A sensor hub's reader for the small JSON objects its host sends
   ({"id":7,"name":"pump","on":true,"set":[12,-4,300],"cfg":{"k":2}}):
   a scanner of tokens with string escapes, numbers with signs, the
   literals true/false/null, nesting depth, keys looked up by path
   ("cfg.k"), array elements summed, and malformed input rejected. */
//chips 16F877A
//check id name on sum k depth_max bad
#include <string.h>
#include <ctype.h>
#include <stdlib.h>

// Reads small JSON objects token by token. next_tok advances a shared cursor and leaves the text
// of a string in sval and the value of a number in nval. walk drives next_tok over one document,
// keeping a stack of open brackets and a dot-joined path of enclosing object keys, so a value is
// stored in id, name, on, sum or k only when both its key and its path match. walk returns 0 on a
// mismatched closing bracket, a bad token, a key not followed by a colon, or a seventh level of
// nesting. main sets one bit of bad for each rejected document.
enum tok { T_END, T_LBRACE, T_RBRACE, T_LBRACK, T_RBRACK, T_COLON, T_COMMA, T_STR, T_NUM, T_TRUE, T_FALSE, T_NULL, T_BAD };

static const char *src;
static char sval[12];
static long nval;

static enum tok next_tok(void)
{
    while (isspace(*src)) src++;
    switch (*src) {
    case 0: return T_END;
    case '{': src++; return T_LBRACE;
    case '}': src++; return T_RBRACE;
    case '[': src++; return T_LBRACK;
    case ']': src++; return T_RBRACK;
    case ':': src++; return T_COLON;
    case ',': src++; return T_COMMA;
    case '"': {
        unsigned char n = 0;
        src++;
        while (*src && *src != '"') {
            char c = *src++;
            if (c == '\\') {
                c = *src++;
                c = c == 'n' ? '\n' : c == 't' ? '\t' : c;
            }
            // A string longer than eleven characters is cut short in sval, but the loop still
            // reads on to the closing quote, so the cursor stays in step.
            if (n < sizeof sval - 1) sval[n++] = c;
        }
        sval[n] = 0;
        // An unterminated string stops at the terminator and is rejected here.
        if (*src != '"') return T_BAD;
        src++;
        return T_STR;
    }
    }
    if (*src == '-' || isdigit(*src)) {
        char *end;
        nval = strtol(src, &end, 10);
        // A lone minus, as in "-," of the fourth document, has no digits, so it is rejected and
        // sets bit 3 of bad.
        if (end == src || (*src == '-' && end == src + 1)) return T_BAD;
        src = end;
        return T_NUM;
    }
    if (!strncmp(src, "true", 4)) { src += 4; return T_TRUE; }
    if (!strncmp(src, "false", 5)) { src += 5; return T_FALSE; }
    if (!strncmp(src, "null", 4)) { src += 4; return T_NULL; }
    return T_BAD;
}

long id;
char name[8];
unsigned char on;
long sum;
long k;
unsigned char depth_max;
unsigned char bad;

/* walks one document; the keys of the current path joined by dots */
static unsigned char walk(const char *text)
{
    char path[24], key[12];
    unsigned char depth = 0, stack[6], expect_key = 0;
    enum tok t;
    src = text;
    path[0] = key[0] = 0;
    while ((t = next_tok()) != T_END) {
        switch (t) {
        case T_LBRACE: case T_LBRACK:
            if (depth == sizeof stack) return 0;
            // Only a container opened inside an object adds its key to the path: "cfg" followed by
            // a brace makes the path "cfg", which lets the inner "k" reach k.
            if (depth && stack[depth - 1] == T_LBRACE && key[0]) {
                if (path[0]) strcat(path, ".");
                strcat(path, key);
            }
            stack[depth++] = t;
            if (depth > depth_max) depth_max = depth;
            expect_key = t == T_LBRACE;
            if (t == T_LBRACE)
                key[0] = 0;
            break;
        case T_RBRACE: case T_RBRACK: {
            char *dot;
            if (!depth || stack[depth - 1] != (t == T_RBRACE ? T_LBRACE : T_LBRACK)) return 0;
            depth--;
            // Closing a container drops the last path segment, or clears the path when it holds no
            // dot, so sibling keys see their parent's path again.
            if (depth && stack[depth - 1] == T_LBRACE) {
                dot = strrchr(path, '.');
                if (dot) *dot = 0; else path[0] = 0;
            }
            break;
        }
        case T_COMMA:
            // After a comma a key is expected only inside an object, so a string element of an
            // array is read as a value.
            expect_key = depth && stack[depth - 1] == T_LBRACE;
            break;
        case T_COLON:
            break;
        case T_STR:
            if (expect_key) {
                strcpy(key, sval);
                expect_key = 0;
                if (next_tok() != T_COLON) return 0;
            } else if (!strcmp(key, "name") && !path[0]) {
                strncpy(name, sval, sizeof name - 1);
            }
            break;
        case T_NUM:
            // Numbers inside a "set" array add to sum even when the document is later rejected: 12
            // - 4 + 300 + 100000 - 1 + 1 gives 100308.
            if (stack[depth - 1] == T_LBRACK && !strcmp(key, "set")) sum += nval;
            else if (!strcmp(key, "id") && !path[0]) id = nval;
            else if (!strcmp(key, "k") && !strcmp(path, "cfg")) k = nval;
            break;
        case T_TRUE: case T_FALSE:
            if (!strcmp(key, "on")) on = t == T_TRUE;
            break;
        case T_NULL:
            break;
        default:
            return 0;
        }
    }
    return depth == 0;
}

void main(void)
{
    static const char *const docs[] = {
        "{\"id\": 7, \"name\": \"pu\\tmp\", \"on\": true, \"set\": [12, -4, 300], \"cfg\": {\"k\": 2, \"x\": null}}",
        "{\"set\": [100000, -1], \"on\": false}",
        "{\"id\": 1, \"set\": [1, }",
        "{\"id\": -, \"x\": 1}",
        "{\"a\": {\"b\": {\"c\": {\"d\": {\"e\": {\"f\": 1}}}}}}",
    };
    unsigned char i;
    for (i = 0; i < sizeof docs / sizeof docs[0]; i++)
        if (!walk(docs[i]))
            bad |= 1 << i;
    FINISH();
}
//= id 01 00 00 00
//= name 70 75 09 6d 70 00 00 00
//= on 00
//= sum d4 87 01 00
//= k 02 00 00 00
//= depth_max 06
//= bad 0c
