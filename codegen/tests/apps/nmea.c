/* An NMEA receiver's sentence handling: the checksum between '$' and '*'
   checked against its two hex digits, fields split on commas (empty ones
   kept), latitude and longitude in degrees and minutes turned into
   signed longs of 1e-5 degrees, time and speed parsed in fixed point. */
//chips 16F877A
//check valid lat lon hhmmss knots100 sats bad
static const char *const lines[3] = {
    "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A",
    "$GPGGA,092750.000,5321.6802,S,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*6B",
    "$GPRMC,000000,V,,,,,,,,,,*00",
};

unsigned char valid[3];
long lat[2], lon[2];
unsigned long hhmmss[2];
unsigned int knots100;
unsigned char sats;
unsigned char bad;

static const char *field[16];
static unsigned char nfield;
static char buf[80];

static unsigned char hexval(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

static unsigned char check(const char *s)
{
    unsigned char x = 0;
    if (*s++ != '$')
        return 0;
    while (*s && *s != '*')
        x ^= *s++;
    if (*s != '*')
        return 0;
    return x == (hexval(s[1]) << 4 | hexval(s[2]));
}

static void split(const char *s)
{
    unsigned char n = 0;
    char *d = buf;
    nfield = 0;
    field[nfield++] = d;
    while (*s && *s != '*' && n < sizeof buf - 1) {
        if (*s == ',') {
            *d++ = 0;
            if (nfield < 16)
                field[nfield++] = d;
        } else
            *d++ = *s;
        s++;
        n++;
    }
    *d = 0;
}

/* "ddmm.mmmm" (or dddmm.) into 1e-5 degrees */
static long coord(const char *f, char hemi)
{
    unsigned long deg = 0, minutes = 0, scale = 100000;
    unsigned char digits = 0;
    const char *dot = f;
    long v;
    while (*dot && *dot != '.')
        dot++;
    while (f < dot - 2)
        deg = deg * 10 + (*f++ - '0');
    while (f < dot)
        minutes = minutes * 10 + (*f++ - '0');
    minutes *= 100000;
    if (*f == '.')
        f++;
    while (*f >= '0' && *f <= '9' && digits < 5) {
        scale /= 10;
        minutes += (*f++ - '0') * scale;
        digits++;
    }
    v = (long)(deg * 100000 + minutes / 60);
    return hemi == 'S' || hemi == 'W' ? -v : v;
}

static unsigned long number(const char *f, unsigned char decimals)
{
    unsigned long v = 0;
    unsigned char seen = 0, after = 0;
    for (; *f; f++) {
        if (*f == '.') { seen = 1; continue; }
        if (seen) {
            if (after == decimals) break;
            after++;
        }
        v = v * 10 + (*f - '0');
    }
    while (after++ < decimals)
        v *= 10;
    return v;
}

void main(void)
{
    unsigned char i, k = 0;
    for (i = 0; i < 3; i++) {
        valid[i] = check(lines[i]);
        if (!valid[i]) {
            bad++;
            continue;
        }
        split(lines[i]);
        if (field[0][4] == 'M' && *field[2] == 'A') {
            lat[k] = coord(field[3], *field[4]);
            lon[k] = coord(field[5], *field[6]);
            hhmmss[k] = number(field[1], 0);
            knots100 = (unsigned int)number(field[7], 2);
            k++;
        } else if (field[0][3] == 'G') {
            lat[k] = coord(field[2], *field[3]);
            lon[k] = coord(field[4], *field[5]);
            hhmmss[k] = number(field[1], 0);
            sats = (unsigned char)number(field[7], 0);
            k++;
        }
    }
    FINISH();
}
//= valid 01 01 00
//= lat d2 6b 49 00 bb 93 ae ff
//= lon b2 92 11 00 be 12 f6 ff
//= hhmmss 7f e2 01 00 4e 6a 01 00
//= knots100 c0 08
//= sats 08
//= bad 01
