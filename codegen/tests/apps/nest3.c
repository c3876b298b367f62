/* A greenhouse controller's model: zones holding arrays of sensors, each
   sensor a structure with an array of readings and calibration, the
   whole passed down by pointer through three calls (plant, zone,
   sensor); totals, the extremes with their places and a correction
   written back through the same pointers. */
//chips 16F877A 16F887 16F628A
//check avg hi_zone hi_sensor totals fixed
struct calib {
    signed char offset;
    unsigned char gain;          /* in 1/64 */
};

struct sensor {
    unsigned char id;
    struct calib cal;
    int raw[2];
};

struct zone {
    unsigned char nsensors;
    struct sensor s[3];
    int setpoint;
};

struct plant {
    struct zone z[3];
    int hottest;
};

struct plant gh;
int avg[3];
unsigned char hi_zone, hi_sensor;
long totals[3];
unsigned char fixed;

static int sensor_value(const struct sensor *s)
{
    long sum = 0;
    unsigned char i;
    for (i = 0; i < 2; i++)
        sum += s->raw[i];
    return (int)(sum * s->cal.gain / 64 / 2) + s->cal.offset;
}

static int zone_scan(struct zone *z, unsigned char zi, struct plant *p, long *total)
{
    unsigned char k;
    int v, acc = 0;
    struct sensor *s;
    for (k = 0; k < z->nsensors; k++) {
        s = &z->s[k];
        v = sensor_value(s);
        *total += v;
        acc += v;
        if (v > p->hottest) {
            p->hottest = v;
            hi_zone = zi;
            hi_sensor = s->id;
        }
        if (v > z->setpoint + 50) {
            s->cal.offset -= 5;       /* the drift correction */
            fixed++;
        }
    }
    return acc / z->nsensors;
}

static void plant_scan(struct plant *p)
{
    unsigned char zi;
    p->hottest = -32767;
    for (zi = 0; zi < 3; zi++)
        avg[zi] = zone_scan(&p->z[zi], zi, p, &totals[zi]);
}

void main(void)
{
    unsigned char zi, k, i;
    for (zi = 0; zi < 3; zi++) {
        struct zone *z = &gh.z[zi];
        z->nsensors = zi + 1;
        z->setpoint = 200 + zi * 25;
        for (k = 0; k < z->nsensors; k++) {
            z->s[k].id = zi * 10 + k;
            z->s[k].cal.offset = (signed char)(k * 3 - 4);
            z->s[k].cal.gain = 60 + k * 3 + zi;
            for (i = 0; i < 2; i++)
                z->s[k].raw[i] = 180 + zi * 40 + k * 17 + i * (int)(zi - 1) * 6;
        }
    }
    plant_scan(&gh);
    plant_scan(&gh);
    FINISH();
}
//= avg a1 00 dc 00 19 01
//= hi_zone 02
//= hi_sensor 16
//= totals 42 01 00 00 72 03 00 00 9f 06 00 00
//= fixed 02
