/* Sensor records: an array of structures with a nested one, updated
   through pointers, copied whole, searched, and a linked list through them. */
//chips 16F877A 16F628A
//check r_min r_max r_avg r_sum r_id r_chain
struct stats { int min, max; long sum; };
struct sensor {
    unsigned char id;
    struct stats st;
    unsigned char samples;
    struct sensor *next;
};
struct sensor sensors[4];
struct sensor snapshot;
int r_min, r_max, r_avg;
long r_sum;
unsigned char r_id, r_chain;

static void record(struct sensor *s, int v)
{
    if (s->samples == 0 || v < s->st.min) s->st.min = v;
    if (s->samples == 0 || v > s->st.max) s->st.max = v;
    s->st.sum += v;
    s->samples++;
}

static struct sensor *widest(struct sensor *list, unsigned char n)
{
    struct sensor *best = list;
    while (--n) {
        list++;
        if (list->st.max - list->st.min > best->st.max - best->st.min)
            best = list;
    }
    return best;
}

void main(void)
{
    static const int readings[] = {120, -35, 900, 17, -400, 333, 81, 2, -5, 1000, 64, 250};
    unsigned char i;
    struct sensor *p;
    for (i = 0; i < 4; i++) {
        sensors[i].id = 10 + i;
        sensors[i].next = i < 3 ? &sensors[i + 1] : 0;
    }
    for (i = 0; i < sizeof readings / sizeof readings[0]; i++)
        record(&sensors[i % 4], readings[i] * (i & 1 ? -1 : 1));
    snapshot = *widest(sensors, 4);
    r_min = snapshot.st.min;
    r_max = snapshot.st.max;
    r_sum = snapshot.st.sum;
    r_id = snapshot.id;
    r_avg = (int)(snapshot.st.sum / snapshot.samples);
    for (p = &sensors[1]; p; p = p->next)
        r_chain += p->id;
    FINISH();
}
//= r_min 18 fc
//= r_max 23 00
//= r_avg 50 fe
//= r_sum ee fa ff ff
//= r_id 0b
//= r_chain 24
