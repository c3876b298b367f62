/* A three-channel software PWM for an LED on a 12-bit chip: duty values
   fade through a gamma table, a 6-bit phase counter compares each
   channel, the port image is built bit by bit with masks, and the
   on-time of every channel is counted over full periods. */
//chips 12F509 16F505 16F877A 16F84
//check on_time duty frames
static const unsigned char gamma[16] = {0, 1, 2, 3, 5, 7, 10, 13, 17, 21, 26, 32, 38, 45, 53, 63};
unsigned char duty[3];
unsigned int on_time[3];
unsigned char frames;

void main(void)
{
    unsigned char level[3] = {0, 5, 15};
    signed char dir[3] = {1, 1, -1};
    unsigned char phase, ch, port;
    for (frames = 0; frames < 6; frames++) {
        for (ch = 0; ch < 3; ch++) {
            duty[ch] = gamma[level[ch]];
            level[ch] += dir[ch];
            if (level[ch] == 15 || level[ch] == 0)
                dir[ch] = -dir[ch];
        }
        for (phase = 0; phase < 64; phase++) {
            port = 0;
            for (ch = 0; ch < 3; ch++)
                if (phase < duty[ch])
                    port |= 1 << ch;
            for (ch = 0; ch < 3; ch++)
                if (port & (1 << ch))
                    on_time[ch]++;
        }
    }
    FINISH();
}
//= on_time 12 00 5e 00 01 01
//= duty 07 1a 1a
//= frames 06
