/* An NEC remote frame decoded from a recorded capture: the samples are
   mark and space widths in 100 us ticks as a capture routine would log
   them, the decoder checks the leader, turns each space into a bit,
   checks the address and command against their complements and also
   recognises the repeat code that follows. */
//chips 12F509 16F505 12F675 16F628A
//check addr cmd ok repeats bitsum
unsigned char addr, cmd, ok, repeats, bitsum;

static const unsigned char capture[] = {
    90, 45,
    6, 5, 6, 17, 6, 5, 6, 5, 6, 17, 6, 5, 6, 5, 6, 5,          /* 0x12 */
    6, 17, 6, 5, 6, 17, 6, 17, 6, 5, 6, 17, 6, 17, 6, 17,      /* 0xED */
    6, 17, 6, 17, 6, 5, 6, 5, 6, 17, 6, 17, 6, 5, 6, 5,        /* 0x33 */
    6, 5, 6, 5, 6, 17, 6, 17, 6, 5, 6, 5, 6, 17, 6, 17,        /* 0xCC */
    6, 200,
    90, 22, 6, 200,
    90, 22, 6};

static unsigned char close_to(unsigned char v, unsigned char want)
{
    return v + 2 >= want && v <= want + 2;
}

void main(void)
{
    unsigned char i = 0, b, byte, k;
    unsigned char bytes[4];
    if (close_to(capture[0], 90) && close_to(capture[1], 45)) {
        i = 2;
        for (k = 0; k < 4; k++) {
            byte = 0;
            for (b = 0; b < 8; b++) {
                byte >>= 1;
                if (capture[i + 1] > 11)
                    byte |= 0x80;
                i += 2;
            }
            bytes[k] = byte;
            bitsum += byte;
        }
        if ((unsigned char)(bytes[0] ^ bytes[1]) == 0xFF && (unsigned char)~bytes[2] == bytes[3]) {
            addr = bytes[0];
            cmd = bytes[2];
            ok = 1;
        }
        i += 2;
    }
    while (i + 3 < sizeof capture) {
        if (close_to(capture[i], 90) && close_to(capture[i + 1], 22))
            repeats++;
        i += 4;
    }
    FINISH();
}
//= addr 12
//= cmd 33
//= ok 01
//= repeats 01
//= bitsum fe
