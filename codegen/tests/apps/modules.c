/* A program laid out as several modules would be in one file: the
   prototypes first, each module's private data and helpers static, an
   external variable declared before its definition, functions defined
   in the order a reader meets them rather than the order they are
   called, and a definition in the old style without a prototype. */
//chips 16F877A 16F887 16F628A
//check log nlog uptime cfg sensor_avg

/* ---- interfaces ---- */
void clock_tick(void);
unsigned long clock_uptime(void);
void log_put(unsigned char code, unsigned char arg);
unsigned char cfg_get(unsigned char key);
void cfg_set(unsigned char key, unsigned char value);
int sensor_read(void);
int sensor_average(void);
extern unsigned char nlog;

/* ---- application ---- */
unsigned long uptime;
unsigned char cfg[4];
int sensor_avg;

void main(void)
{
    unsigned char i;
    cfg_set(0, 10);
    cfg_set(1, 3);
    cfg_set(7, 1);                      /* out of range: logged */
    for (i = 0; i < 50; i++) {
        clock_tick();
        if (i % cfg_get(0) == 0)
            log_put('S', (unsigned char)sensor_read());
    }
    sensor_avg = sensor_average();
    uptime = clock_uptime();
    for (i = 0; i < 4; i++)
        cfg[i] = cfg_get(i);
    FINISH();
}

/* ---- logging ---- */
unsigned char log[16];
unsigned char nlog;

void log_put(unsigned char code, unsigned char arg)
{
    if (nlog + 2 > sizeof log)
        return;
    log[nlog++] = code;
    log[nlog++] = arg;
}

/* ---- configuration ---- */
static unsigned char settings[4] = {1, 1, 1, 1};

unsigned char cfg_get(unsigned char key)
{
    return key < sizeof settings ? settings[key] : 0;
}

void cfg_set(unsigned char key, unsigned char value)
{
    if (key >= sizeof settings) {
        log_put('E', key);
        return;
    }
    settings[key] = value;
}

/* ---- clock ---- */
static unsigned int ticks;
static unsigned int seconds_hi;

void clock_tick(void)
{
    if (++ticks == 1000) {
        ticks = 0;
        seconds_hi++;
    }
    ticks += 29;
}

unsigned long clock_uptime(void)
{
    return (unsigned long)seconds_hi * 1000 + ticks;
}

/* ---- sensor ---- */
static int samples[8];
static unsigned char nsamples;

static int scale(raw, gain)
int raw;
unsigned char gain;
{
    return raw * gain - 40;
}

int sensor_read(void)
{
    static int raw = 17;
    raw = (raw * 5 + 3) & 0x3F;
    samples[nsamples++ & 7] = scale(raw, cfg_get(1));
    return raw;
}

int sensor_average(void)
{
    int sum = 0;
    unsigned char i, n = nsamples < 8 ? nsamples : 8;
    for (i = 0; i < n; i++)
        sum += samples[i];
    return n ? sum / n : 0;
}
//= log 45 07 53 18 53 3b 53 2a 53 15 53 2c 00 00 00 00
//= nlog 0c
//= uptime dc 05 00 00
//= cfg 0a 03 01 01
//= sensor_avg 4a 00
