/* Peripheral registers described by bit-field structures as device
   headers do: a control register's fields written by name and read back
   as a byte through a union, a status register's flags tested, and a
   register block of such unions walked through a pointer. */
//chips 16F877A 16F628A 16F505
//check bytes flags ready
typedef union {
    struct {
        unsigned enable : 1;
        unsigned mode : 3;
        unsigned prescale : 2;
        unsigned irq : 1;
        unsigned busy : 1;
    };
    unsigned char byte;
} ctrl_t;

typedef union {
    struct {
        unsigned rx_full : 1;
        unsigned tx_empty : 1;
        unsigned overrun : 1;
        unsigned frame_err : 1;
        unsigned count : 4;
    };
    unsigned char byte;
} status_t;

struct block {
    ctrl_t ctrl;
    status_t status;
    unsigned char data;
};

struct block regs[3];
unsigned char bytes[6];
unsigned char flags;
unsigned char ready;

static void configure(struct block *b, unsigned char mode, unsigned char ps)
{
    b->ctrl.byte = 0;
    b->ctrl.mode = mode;
    b->ctrl.prescale = ps;
    b->ctrl.enable = 1;
    b->ctrl.irq = mode > 3;
}

static void receive(struct block *b, unsigned char c)
{
    if (b->status.rx_full)
        b->status.overrun = 1;
    b->data = c;
    b->status.rx_full = 1;
    b->status.count++;
}

void main(void)
{
    unsigned char i;
    struct block *b;
    for (i = 0; i < 3; i++)
        configure(&regs[i], i * 3 + 1, i + 1);
    regs[2].ctrl.busy = 1;
    regs[1].status.byte = 0x02;
    for (i = 0; i < 5; i++)
        receive(&regs[i % 2], 'a' + i);
    regs[0].status.count += 14;
    for (b = regs, i = 0; b < regs + 3; b++, i++) {
        bytes[2 * i] = b->ctrl.byte;
        bytes[2 * i + 1] = b->status.byte;
        if (b->status.overrun || b->ctrl.busy)
            flags |= 1 << i;
        if (b->ctrl.enable && b->status.tx_empty)
            ready |= 1 << i;
    }
    FINISH();
}
//= bytes 13 15 69 27 ff 00
//= flags 07
//= ready 02
