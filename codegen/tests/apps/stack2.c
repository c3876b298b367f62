/* Calls nested past the two-level return stack of the 12-bit cores: a
   sensor read goes through a filter and a scaler, each of which calls a
   shared helper, and a report layer above them, so that the deepest
   chain is four calls below main; values pass down and come back up
   every level, and a helper is reached both shallow and deep. */
//chips 12F509 16F505 12F510 12F629 16F84A 12F508
//check out depth_sum shallow
unsigned char out[4];
unsigned char depth_sum, shallow;

static unsigned char mix(unsigned char a, unsigned char b)
{
    return (unsigned char)(a + (b >> 1)) ^ 0x5A;
}

static unsigned char scale(unsigned char v)
{
    return mix(v, v << 1) + 1;
}

static unsigned char filter(unsigned char v, unsigned char prev)
{
    return mix(scale(v), prev);
}

static unsigned char report(unsigned char k)
{
    unsigned char f = filter(k * 9, depth_sum);
    depth_sum += f;
    return f;
}

void main(void)
{
    unsigned char k;
    for (k = 0; k < 4; k++)
        out[k] = report(k + 1);
    shallow = mix(out[0], out[3]);
    FINISH();
}
//= out 13 d2 85 12
//= depth_sum 7c
//= shallow 46
