/* Walking an array of sensor structs with a pointer: p->field,
   (*p).field, p[1].field, a pointer to a member, the struct found
   returned by address, and an array of pointers to structs sorted. */
//chips 16F877A 16F628A
//check sensors best order avgs
typedef struct {
    unsigned char id;
    int reading;
    unsigned char samples;
    long sum;
} sensor_t;
sensor_t sensors[5];
unsigned char best;
unsigned char order[5];
int avgs[5];

static sensor_t *hottest(sensor_t *s, unsigned char n)
{
    sensor_t *h = s;
    while (--n) {
        s++;
        if (s->reading > h->reading)
            h = s;
    }
    return h;
}

void main(void)
{
    sensor_t *p, *tmp;
    sensor_t *idx[5];
    unsigned char i, j;
    int *rd;
    for (p = sensors, i = 0; p < sensors + 5; p++, i++) {
        p->id = 'A' + i;
        (*p).reading = (int)(i * 37) - 60;
        p->samples = 0;
    }
    for (j = 0; j < 3; j++)
        for (p = sensors; p != &sensors[5]; ++p) {
            rd = &p->reading;
            *rd += j * (p->id & 3) - 4;
            p->sum += *rd;
            p->samples++;
        }
    p = sensors;
    p[1].reading = p[3].reading + 1;
    best = hottest(sensors, 5)->id;
    for (i = 0; i < 5; i++) {
        idx[i] = &sensors[i];
        avgs[i] = (int)(sensors[i].sum / sensors[i].samples);
    }
    for (i = 0; i < 4; i++)
        for (j = i + 1; j < 5; j++)
            if (idx[j]->reading < idx[i]->reading) {
                tmp = idx[i];
                idx[i] = idx[j];
                idx[j] = tmp;
            }
    for (i = 0; i < 5; i++)
        order[i] = idx[i]->id;
    FINISH();
}
//= sensors 41 bb ff 03 38 ff ff ff 42 28 00 03 ab ff ff ff 43 0b 00 03 1e 00 00 00 44 27 00 03 81 00 00 00 45 4f 00 03 f4 00 00 00
//= best 45
//= order 41 43 44 42 45
//= avgs be ff e4 ff 0a 00 2b 00 51 00
