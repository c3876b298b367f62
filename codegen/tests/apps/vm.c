/* A byte-code interpreter as small controllers carry for scripted
   sequences: a dense switch of 20 opcodes in a loop, a data stack of ints,
   jumps and a call stack inside the script. */
//chips 16F877A 16F628A
//check out nout steps sp_final
enum { PUSH, ADD, SUB, MUL, DIV, MOD, NEG, DUP, DROP, SWAP, OVER, JZ, JMP, CALL, RET, OUT, SHL, SHR, AND, HALT };
static const unsigned char code[] = {
    PUSH, 10,                 /* 0: counter */
    DUP, JZ, 22,              /* 2: loop while not zero */
    DUP, DUP, MUL, PUSH, 3, ADD, CALL, 25, OUT,  /* 5: out(f(n*n+3)) */
    PUSH, 1, SUB, JMP, 2,     /* 14 */
    HALT, HALT, HALT,         /* 19 */
    DROP, HALT, HALT,         /* 22 */
    DUP, PUSH, 7, MOD, SWAP, PUSH, 2, SHR, OVER, NEG, AND, ADD, RET  /* 25: f(x) */
};
int out[6];
unsigned char nout, steps, sp_final;

void main(void)
{
    int stack[8];
    unsigned char rstack[4];
    unsigned char sp = 0, rsp = 0, pc = 0;
    int a, b;
    for (;;) {
        unsigned char op = code[pc++];
        steps++;
        switch (op) {
        case PUSH: stack[sp++] = code[pc++]; break;
        case ADD: b = stack[--sp]; stack[sp - 1] += b; break;
        case SUB: b = stack[--sp]; stack[sp - 1] -= b; break;
        case MUL: b = stack[--sp]; stack[sp - 1] *= b; break;
        case DIV: b = stack[--sp]; stack[sp - 1] /= b; break;
        case MOD: b = stack[--sp]; stack[sp - 1] %= b; break;
        case NEG: stack[sp - 1] = -stack[sp - 1]; break;
        case DUP: stack[sp] = stack[sp - 1]; sp++; break;
        case DROP: sp--; break;
        case SWAP: a = stack[sp - 1]; stack[sp - 1] = stack[sp - 2]; stack[sp - 2] = a; break;
        case OVER: stack[sp] = stack[sp - 2]; sp++; break;
        case JZ: if (stack[--sp] == 0) pc = code[pc]; else pc++; break;
        case JMP: pc = code[pc]; break;
        case CALL: rstack[rsp++] = pc + 1; pc = code[pc]; break;
        case RET: pc = rstack[--rsp]; break;
        case OUT: if (nout < 6) out[nout++] = stack[--sp]; else sp--; break;
        case SHL: stack[sp - 1] <<= 1; break;
        case SHR: b = stack[--sp]; stack[sp - 1] >>= b; break;
        case AND: b = stack[--sp]; stack[sp - 1] &= b; break;
        case HALT:
        default:
            sp_final = sp;
            FINISH();
        }
    }
}
//= out 1e 00 00 00 14 00 10 00 0c 00 00 00
//= nout 06
//= steps eb
//= sp_final 00
