/* Bit-fields packed across byte borders, as radio and sensor frames
   define them: a 7-bit reading, a 3-bit kind that does not fit the
   first byte's rest, a 6-bit counter and a 5-bit channel, updated by compound
   assignment from longs and ints, wrapped at their width, and read back
   (where a field that does not fit its byte's rest goes is the
   compiler's choice, so the raw bytes are not compared; fields wider
   than 8 bits are refused: 741). */
//chips 16F877A 16F628A 16F505
//check back sums wraps
struct packed {
    unsigned reading : 7;
    unsigned kind : 3;
    unsigned flag : 1;
    unsigned counter : 6;
    unsigned chan : 5;
    unsigned spare : 2;
};

static struct { struct packed f; } frame;
unsigned char back[6];
unsigned int sums[3];
unsigned char wraps;

void main(void)
{
    unsigned char i;
    long big = 70000L;
    frame.f.reading = 0x5C;
    frame.f.kind = 5;
    frame.f.flag = 1;
    frame.f.counter = 50;
    frame.f.chan = 17;
    for (i = 0; i < 20; i++) {
        unsigned int before = frame.f.counter;
        frame.f.counter += 3;
        if (frame.f.counter < before)
            wraps++;
        frame.f.reading += big;          /* 70000 mod 128 = 112 */
        frame.f.kind -= 1;
        frame.f.chan ^= i;
        sums[0] += frame.f.reading;
        sums[1] += frame.f.kind * frame.f.chan;
        sums[2] += frame.f.counter >> 2;
    }
    frame.f.flag = !frame.f.flag;
    back[0] = frame.f.reading;
    back[1] = frame.f.kind;
    back[2] = frame.f.flag;
    back[3] = frame.f.counter;
    back[4] = frame.f.chan;
    back[5] = frame.f.spare;
    FINISH();
}
//= back 1c 01 00 2e 11 00
//= sums 10 05 8d 04 90 00
//= wraps 01
