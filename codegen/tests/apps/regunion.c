/* A device's register image as typedef'd unions of a byte and named
   bit-fields, built up field by field, sent as bytes, and decoded again
   from received bytes; a 16-bit register as a union of an int and two
   bytes. */
//chips 16F877A 16F628A 16F505
//check tx decoded word_bytes flags
typedef union {
    unsigned char byte;
    struct {
        unsigned enable : 1;
        unsigned mode : 3;
        unsigned gain : 2;
        unsigned : 1;
        unsigned ready : 1;
    } bits;
} ctrl_reg_t;
typedef union {
    unsigned int word;
    struct { unsigned char lo, hi; } b;
} word_reg_t;
unsigned char tx[4];
unsigned char decoded[8];
unsigned char word_bytes[4];
unsigned char flags;

void main(void)
{
    ctrl_reg_t ctrl, rx;
    word_reg_t w;
    unsigned char i;
    ctrl.byte = 0;
    ctrl.bits.enable = 1;
    ctrl.bits.mode = 5;
    ctrl.bits.gain = 2;
    tx[0] = ctrl.byte;
    ctrl.bits.mode++;
    ctrl.bits.ready = !ctrl.bits.enable;
    tx[1] = ctrl.byte;
    ctrl.bits.gain += 3;   /* wraps in two bits */
    tx[2] = ctrl.byte;
    ctrl.bits.mode = ctrl.bits.mode << 1;
    tx[3] = ctrl.byte;
    for (i = 0; i < 4; i++) {
        rx.byte = 0x9C + i * 0x31;
        decoded[2 * i] = rx.bits.mode * 10 + rx.bits.gain;
        decoded[2 * i + 1] = rx.bits.ready << 1 | rx.bits.enable;
        if (rx.bits.ready && rx.bits.mode > 3)
            flags |= 1 << i;
    }
    w.word = 0xBEEF;
    word_bytes[0] = w.b.lo;
    word_bytes[1] = w.b.hi;
    w.b.hi ^= 0xFF;
    w.word += 0x0111;
    word_bytes[2] = w.b.lo;
    word_bytes[3] = w.b.hi;
    FINISH();
}
//= tx 2b 2d 1d 19
//= decoded 3d 02 3c 03 49 02 48 01
//= word_bytes ef be 00 43
//= flags 07
