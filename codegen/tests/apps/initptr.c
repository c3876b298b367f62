/* Globals initialised with addresses as table-driven code sets them up:
   a pointer into the middle of an array, pointers offset into strings in
   RAM and in program memory, a table of pointers to elements, unions
   initialised through their first member, pointer arithmetic backwards
   from a pointer to constant text, and sizeof on expressions that are
   not evaluated. */
//chips 16F877A 16F628A
//check vals text counters sizes
int arr[6] = {10, 20, 30, 40, 50, 60};
int *mid = &arr[3];
char msg[] = "status:ok";
char *tail_p = msg + 7;
static const char rom[] = "ABCDEFGH";
const char *rp = rom + 5;
int *const picks[3] = {&arr[5], arr, &arr[1]};
union word { unsigned int w; unsigned char b[2]; };
union word words[2] = {{0x1234}, {0xBEEF}};
int vals[8];
char text[8];
unsigned char counters[2];
unsigned char sizes[4];

void main(void)
{
    unsigned char i = 0, k;
    vals[0] = *mid;
    vals[1] = mid[-2] + mid[2];
    vals[2] = *picks[0] - *picks[1];
    vals[3] = picks[2][1];
    mid += 1;
    *mid += 5;
    vals[4] = arr[4];
    vals[5] = words[0].b[0] + words[1].b[1];
    vals[6] = (int)(mid - arr);
    vals[7] = *(rp - 2) + rp[1];
    for (k = 0; tail_p[k]; k++)
        text[i++] = tail_p[k];
    while (*rp)
        text[i++] = *rp++;
    sizes[0] = sizeof(counters[0]++);
    sizes[1] = sizeof arr / sizeof *arr;
    sizes[2] = sizeof(vals[i++]);
    sizes[3] = sizeof msg;
    counters[1] = i;
    FINISH();
}
//= vals 28 00 50 00 32 00 1e 00 37 00 f2 00 04 00 8b 00
//= text 6f 6b 46 47 48 00 00 00
//= counters 00 05
//= sizes 01 06 02 0a
