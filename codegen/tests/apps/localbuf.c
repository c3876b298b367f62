/* Large local frames: a 100-byte line buffer as a local of a function,
   a local struct of arrays, and a caller that keeps a local array live
   across the call. */
//chips 16F877A 16F887
//check line_sum stats_out keep firstbad
typedef struct {
    unsigned char count[8];
    int min[8];
    int max[8];
} stats_t;
unsigned int line_sum;
int stats_out[4];
unsigned char keep[6];
unsigned char firstbad;

static unsigned int fill_line(unsigned char seed)
{
    unsigned char line[96];
    unsigned char i;
    unsigned int s = 0;
    for (i = 0; i < sizeof line; i++)
        line[i] = (unsigned char)(seed + i * 3);
    for (i = 0; i < sizeof line; i += 7)
        line[i] ^= 0x5A;
    for (i = 0; i < sizeof line; i++)
        s += line[i];
    firstbad = 0xFF;
    for (i = 0; i < sizeof line; i++)
        if (line[i] > 250) {
            firstbad = i;
            break;
        }
    return s;
}

static void gather(const int *v, unsigned char n)
{
    stats_t st;
    unsigned char i, ch;
    for (ch = 0; ch < 8; ch++) {
        st.count[ch] = 0;
        st.min[ch] = 32767;
        st.max[ch] = -32768;
    }
    for (i = 0; i < n; i++) {
        ch = i & 7;
        st.count[ch]++;
        if (v[i] < st.min[ch]) st.min[ch] = v[i];
        if (v[i] > st.max[ch]) st.max[ch] = v[i];
    }
    stats_out[0] = st.min[3];
    stats_out[1] = st.max[3];
    stats_out[2] = st.max[7] - st.min[0];
    stats_out[3] = st.count[1] + sizeof st;
}

void main(void)
{
    unsigned char mine[6] = {9, 8, 7, 6, 5, 4};
    int samples[20];
    unsigned char i;
    for (i = 0; i < 20; i++)
        samples[i] = (int)(i * 97) - 900;
    line_sum = fill_line(17);
    gather(samples, 20);
    for (i = 0; i < 6; i++)
        keep[i] = mine[i] + (unsigned char)line_sum;
    FINISH();
}
//= line_sum 70 2c
//= stats_out 9f fd af 03 af 05 2b 00
//= keep 79 78 77 76 75 74
//= firstbad 31
