/* A round-robin task table on a 12-bit chip: each task is a structure
   holding a function pointer, a period and a countdown, the tasks' work
   goes through helpers four calls deep (past the two-level hardware
   stack), and the tasks write into buffers that lie in different RAM
   banks through one pointer parameter. */
//chips 16F505 16F877A 16F628A
//check runs bufa bufb acc
typedef void (*task_fn)(unsigned char *dst, unsigned char n);

struct task {
    task_fn fn;
    unsigned char period, left;
};

unsigned char runs[3];
unsigned char bufa[6];
unsigned char bufb[6];
unsigned char acc;

static unsigned char mix4(unsigned char v) { return (unsigned char)(v * 3 + 1); }
static unsigned char mix3(unsigned char v) { return mix4(v) ^ 0x5A; }
static unsigned char mix2(unsigned char v) { return mix3(v + 1) + mix4(v); }
static void store(unsigned char *dst, unsigned char i, unsigned char v)
{
    dst[i % 6] += mix2(v);
    acc ^= dst[i % 6];
}

static void t_fill(unsigned char *dst, unsigned char n) { store(dst, n, n); runs[0]++; }
static void t_step(unsigned char *dst, unsigned char n) { store(dst, n + 1, 7); runs[1]++; }
static void t_tick(unsigned char *dst, unsigned char n) { dst[n % 6] ^= 0x80; runs[2]++; }

static struct task table[3] = {
    {t_fill, 1, 0}, {t_step, 3, 1}, {t_tick, 4, 2},
};

void main(void)
{
    unsigned char t, k;
    struct task *p;
    for (t = 0; t < 12; t++)
        for (k = 0; k < 3; k++) {
            p = &table[k];
            if (p->left) {
                p->left--;
                continue;
            }
            p->left = p->period - 1;
            p->fn(k & 1 ? bufb : bufa, t);
        }
    FINISH();
}
//= runs 0c 04 03
//= bufa 3e ba 36 c2 6e fa
//= bufb 00 00 b2 00 00 b2
//= acc e2
