/* An array of channel records with bit-field flags and counters updated
   through pointers in a loop: toggles, compound assignment, signed
   fields, a union giving the flags byte as a whole. */
//chips 16F877A 16F628A 16F505
//check bytes counts levels trims
union flags {
    unsigned char byte;
    struct {
        unsigned on : 1;
        unsigned fault : 1;
        unsigned retries : 2;
        unsigned level : 4;
    } f;
};
struct channel { union flags fl; signed char trim; };
struct channel ch[4];
unsigned char bytes[4], counts[4], levels[4];
signed char trims[4];

static void service(struct channel *c, unsigned char step)
{
    c->fl.f.on ^= 1;
    if (step & 1) c->fl.f.retries++;
    if (c->fl.f.retries == 3) { c->fl.f.fault = 1; c->fl.f.retries = 0; }
    c->fl.f.level += step;
    c->fl.f.level |= 1;
    c->trim -= step;
    if (c->trim < -10) c->trim += 20;
}

void main(void)
{
    unsigned char i, k;
    for (k = 0; k < 4; k++) ch[k].fl.byte = k << 4;
    for (i = 0; i < 9; i++)
        for (k = 0; k < 4; k++) {
            struct channel *c = &ch[k];
            service(c, i + k);
            if (c->fl.f.on && !c->fl.f.fault) counts[k]++;
        }
    for (k = 0; k < 4; k++) {
        bytes[k] = ch[k].fl.byte;
        levels[k] = ch[k].fl.f.level;
        trims[k] = ch[k].trim;
    }
    FINISH();
}
//= bytes 97 3b d7 7b
//= counts 03 02 03 02
//= levels 09 03 0d 07
//= trims 04 fb 06 fd
