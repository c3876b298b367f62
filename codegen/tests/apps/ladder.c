/* A small PLC's ladder program run by an interpreter: an accumulator of
   one bit and a stack of eight for branches, inputs, outputs, markers and
   timers addressed by the operand byte, twenty opcodes dispatched by a
   switch on an enum, and the program scanned against a table of input
   images, the outputs of each scan kept. */
//chips 16F877A 16F887 16F628A
//check outs markers scans tmr_done stack_err
enum op {
    OP_END, OP_LD, OP_LDN, OP_AND, OP_ANDN, OP_OR, OP_ORN, OP_XOR,
    OP_NOT, OP_ST, OP_STN, OP_SET, OP_RST, OP_PUSH, OP_ANDB, OP_ORB,
    OP_TON, OP_CTU, OP_EDGE, OP_NOP,
};

struct insn {
    enum op op;
    unsigned char arg;
};

/* operand: 0x00-0x07 inputs, 0x10-0x17 outputs, 0x20-0x27 markers,
   0x30-0x33 timers/counters */
static const struct insn prog[] = {
    { OP_LD, 0x00 }, { OP_OR, 0x10 }, { OP_ANDN, 0x01 }, { OP_ST, 0x10 },   /* latch */
    { OP_LD, 0x02 }, { OP_PUSH, 0 }, { OP_LD, 0x03 }, { OP_ORN, 0x04 }, { OP_ANDB, 0 }, { OP_ST, 0x11 },
    { OP_LD, 0x05 }, { OP_TON, 0x30 }, { OP_ST, 0x12 },
    { OP_LD, 0x06 }, { OP_EDGE, 0x20 }, { OP_CTU, 0x31 }, { OP_ST, 0x13 },
    { OP_LD, 0x00 }, { OP_XOR, 0x02 }, { OP_STN, 0x14 },
    { OP_LD, 0x07 }, { OP_SET, 0x21 }, { OP_LD, 0x01 }, { OP_RST, 0x21 },
    { OP_LD, 0x21 }, { OP_NOT, 0 }, { OP_NOP, 0 }, { OP_ST, 0x15 },
    { OP_LD, 0x03 }, { OP_PUSH, 0 }, { OP_LDN, 0x04 }, { OP_ORB, 0 }, { OP_AND, 0x12 }, { OP_ST, 0x16 },
    { OP_END, 0 },
};

static const unsigned char inputs[] = {
    0x01, 0x00, 0x24, 0x28, 0x40, 0x60, 0x20, 0x22, 0x40, 0x80, 0x02, 0x48, 0x0C, 0x40, 0x00,
};

unsigned char outs[sizeof inputs];
unsigned char markers;
unsigned char scans;
unsigned char tmr_done;
unsigned char stack_err;

static unsigned char in_img, out_img;
static unsigned char tcount[4];

static bit get(unsigned char a)
{
    unsigned char m = 1 << (a & 7);
    switch (a & 0xF0) {
    case 0x00: return (in_img & m) != 0;
    case 0x10: return (out_img & m) != 0;
    case 0x20: return (markers & m) != 0;
    default: return tcount[a & 3] >= 3;
    }
}

static void put(unsigned char a, bit v)
{
    unsigned char m = 1 << (a & 7);
    unsigned char *p = (a & 0xF0) == 0x10 ? &out_img : &markers;
    if (v)
        *p |= m;
    else
        *p &= ~m;
}

static void scan(void)
{
    const struct insn *ip = prog;
    bit acc = 0, t;
    unsigned char stack = 0, sp = 0, a;
    for (;; ip++) {
        a = ip->arg;
        switch (ip->op) {
        case OP_END: if (sp) stack_err++; return;
        case OP_LD: acc = get(a); break;
        case OP_LDN: acc = !get(a); break;
        case OP_AND: acc = acc & get(a); break;
        case OP_ANDN: acc = acc & !get(a); break;
        case OP_OR: acc = acc | get(a); break;
        case OP_ORN: acc = acc | !get(a); break;
        case OP_XOR: acc = acc ^ get(a); break;
        case OP_NOT: acc = !acc; break;
        case OP_ST: put(a, acc); break;
        case OP_STN: put(a, !acc); break;
        case OP_SET: if (acc) put(a, 1); break;
        case OP_RST: if (acc) put(a, 0); break;
        case OP_PUSH:
            if (sp == 8) { stack_err++; break; }
            stack = stack << 1 | acc;
            sp++;
            break;
        case OP_ANDB:
        case OP_ORB:
            if (!sp) { stack_err++; break; }
            t = stack & 1;
            stack >>= 1;
            sp--;
            acc = ip->op == OP_ANDB ? (acc && t) : (acc || t);
            break;
        case OP_TON:
            if (!acc) tcount[a & 3] = 0;
            else if (tcount[a & 3] < 3) tcount[a & 3]++;
            acc = tcount[a & 3] >= 3;
            tmr_done += acc;
            break;
        case OP_CTU:
            if (acc) tcount[a & 3]++;
            acc = tcount[a & 3] >= 3;
            break;
        case OP_EDGE:
            t = get(a);
            put(a, acc);
            acc = acc && !t;
            break;
        case OP_NOP:
            break;
        }
    }
}

void main(void)
{
    unsigned char i;
    for (i = 0; i < sizeof inputs; i++) {
        in_img = inputs[i];
        scan();
        outs[i] = out_img;
        scans++;
    }
    FINISH();
}
//= outs 21 31 23 31 31 31 31 74 30 10 30 38 2a 38 38
//= markers 00
//= scans 0f
//= tmr_done 01
//= stack_err 00
