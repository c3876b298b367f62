/* Bit variables passed to and returned from functions as a controller's
   interlocks are written: predicates returning bit, a voter taking three
   bit arguments, bits combined with && || ^ and !, stored in globals
   and in bit-field flags, and counted over a table of input states. */
//chips 16F877A 16F628A 16F690 16F887
//check trips voted both alarms last
unsigned char trips;
unsigned char voted;
unsigned char both;
unsigned char alarms[8];
struct {
    unsigned run : 1;
    unsigned fault : 1;
    unsigned latched : 1;
    unsigned spare : 5;
} last;

bit g_fault;

static bit over(int value, int limit)
{
    return value > limit;
}

static bit vote(bit a, bit b, bit c)
{
    return (a && b) || (b && c) || (a && c);
}

static bit interlock(bit door, bit estop, unsigned char speed)
{
    if (estop)
        return 0;
    return door ^ (speed > 100);
}

static unsigned char pack(bit a, bit b, bit c, bit d)
{
    return a | b << 1 | c << 2 | d << 3;
}

void main(void)
{
    static const int temps[8][3] = {
        { 90, 95, 99 }, { 101, 99, 120 }, { 150, 160, 99 }, { 100, 100, 100 },
        { -5, 300, 301 }, { 120, 80, 130 }, { 0, 0, 0 }, { 101, 102, 103 },
    };
    unsigned char i;
    bit a, b, c, v, il;
    for (i = 0; i < 8; i++) {
        a = over(temps[i][0], 100);
        b = over(temps[i][1], 100);
        c = over(temps[i][2], 100);
        v = vote(a, b, c);
        if (v)
            voted |= 1 << i;
        il = interlock(i & 1, i == 6, (unsigned char)(temps[i][0] + 40));
        g_fault = v || !il;
        trips += g_fault;
        both += v && il;
        alarms[i] = pack(a, b, !c, g_fault);
        last.run = il;
        last.fault = g_fault;
        last.latched |= g_fault && i > 4;
    }
    FINISH();
}
//= trips 07
//= voted b6
//= both 01
//= alarms 04 09 0f 0c 0a 09 0c 0b
//= last 06
