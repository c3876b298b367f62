/* Fuzzy matching of typed console commands: the edit distance of two
   words in two rows of a table, the nearest command within a limit,
   ties to the first, case folded with tolower, and the commands ranked
   by distance with a small insertion sort of indices. */
//chips 16F877A 16F628A
//check dist best ranked
#include <string.h>
#include <ctype.h>

static const char *const commands[] = {"status", "start", "stop", "reset", "config", "help", "restart", "stat"};
#define NCMD (sizeof commands / sizeof commands[0])

static unsigned char distance(const char *a, const char *b)
{
    unsigned char row0[12], row1[12];
    unsigned char *prev = row0, *cur = row1, *t;
    unsigned char la = strlen(a), lb = strlen(b), i, j;
    for (j = 0; j <= lb; j++)
        prev[j] = j;
    for (i = 1; i <= la; i++) {
        cur[0] = i;
        for (j = 1; j <= lb; j++) {
            unsigned char cost = tolower(a[i - 1]) != tolower(b[j - 1]);
            unsigned char del = prev[j] + 1, ins = cur[j - 1] + 1, sub = prev[j - 1] + cost;
            cur[j] = del < ins ? (del < sub ? del : sub) : (ins < sub ? ins : sub);
        }
        t = prev, prev = cur, cur = t;
    }
    return prev[lb];
}

static signed char nearest(const char *word, unsigned char limit)
{
    signed char best = -1;
    unsigned char i, bd = 255;
    for (i = 0; i < NCMD; i++) {
        unsigned char d = distance(word, commands[i]);
        if (d < bd) { bd = d; best = i; }
    }
    return bd <= limit ? best : -1;
}

unsigned char dist[6];
signed char best[6];
unsigned char ranked[NCMD];

void main(void)
{
    static const char *const typed[6] = {"stauts", "STRAT", "rest", "hlep", "xyzzy", "Config"};
    unsigned char i, j, d[NCMD];
    for (i = 0; i < 6; i++) {
        char w[8];
        strcpy(w, typed[i]);
        dist[i] = distance(w, "status");
        best[i] = nearest(w, 2);
    }
    for (i = 0; i < NCMD; i++) {
        d[i] = distance("star", commands[i]);
        ranked[i] = i;
    }
    for (i = 1; i < NCMD; i++) {
        unsigned char k = ranked[i];
        for (j = i; j > 0 && d[ranked[j - 1]] > d[k]; j--)
            ranked[j] = ranked[j - 1];
        ranked[j] = k;
    }
    FINISH();
}
//= dist 02 03 05 06 06 06
//= best 00 07 03 05 ff 04
//= ranked 01 07 02 00 06 05 03 04
