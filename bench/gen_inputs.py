#!/usr/bin/env python3
# Writes the generated inputs of bench/scaling.sh, each of about LINES lines:
#   gen_inputs.py KIND LINES FILE
# KIND is one of
#   macros  C source for the preprocessor: one macro defined for every six
#           lines, all of them live to the end, each used twice
#   parse   preprocessed C for the parser: globals (one for every 100
#           lines, at least 64) and functions of 200 statements
#           (assignments, conditions, loops, calls)
#   small   one module of a program of many small functions (gen_inputs.py
#           small LINES FILE MODULE): a global for every 20 lines and
#           functions of five statements in ten lines, each calling the one
#           before; a module after the first calls the first function of the
#           module before it and uses globals of module 0. Read together,
#           the modules give the code generator's reading tens of thousands
#           of names (one module holds fewer than the parser's symbol limit)
#   funcs   a whole program of LINES small functions for the code
#           generator (gen_inputs.py funcs COUNT FILE [1]): 64 globals; the
#           functions in groups of eight, the first of a group calling the
#           other seven, main calling the first of each group, so the calls
#           nest two deep however many functions there are; with 1, an
#           interrupt function too, which calls the last group's first
#   asm     mid-range assembly for the assembler and the linker, in this
#           toolchain's syntax
#   gpasm   the same instructions in the peer assembler's syntax
#   psects  assembly of LINES psects of one word each, every one its own
#           name, in class CODE (a link of many psects and their bounds)
#   debug   the debug converter's inputs for LINES symbols (gen_inputs.py
#           debug SYMBOLS FOLDER [PER-MODULE]): FOLDER/main.hex,
#           FOLDER/main.sym and an SDB file for each module of PER-MODULE
#           symbols, 2,000 unless given (m<k>.sdb beside the m<k>.obj the
#           symbol file names): a fifth of them in functions of 8 words,
#           each with its end symbol, a parameter, an auto variable and
#           three line records, the rest globals of char, int and a
#           structure type in the four banks
import os
import sys


def macros(lines, out):
    n = max(1, lines // 6)
    out.write("/* generated: %d macros */\n" % n)
    for i in range(n):
        out.write("#define M%d(a, b) ((a) + (b) * %d)\n" % (i, i & 255))
        out.write("#define K%d M%d(%d, 3)\n" % (i, i, i & 127))
        out.write("#ifdef M%d\n" % i)
        out.write("int v%d = K%d;\n" % (i, i))
        out.write("#endif\n")
        out.write("int w%d = M%d(v%d, K%d);\n" % (i, i, i, i))


def parse(lines, out):
    out.write('# 1 "big.c"\n')
    globals_ = max(64, lines // 100)
    for g in range(globals_):
        out.write("int g%d;\n" % g)
    out.write("int helper(int v) { return v + 1; }\n")
    written = globals_ + 2
    f = 0
    while written < lines:
        out.write("int f%d(int a, int b)\n{\n    int k, t;\n    t = a;\n" % f)
        for s in range(50):
            g = (f + s) % globals_
            out.write("    g%d = g%d + a * %d - (b >> 1);\n" % (g, (g + 1) % globals_, s))
            out.write("    if (t > %d) t = helper(t - b); else t = t + g%d;\n" % (s, g))
            out.write("    for (k = 0; k < b; k++) g%d += k & %d;\n" % (g, s + 1))
            out.write("    while (t > %d) t = t - (a | 1);\n" % (1000 + s))
        out.write("    return t;\n}\n")
        written += 206
        f += 1


def small(lines, out, module):
    out.write('# 1 "small%d.c"\n' % module)
    globals_ = max(64, lines // 20)
    m = module
    for g in range(globals_):
        out.write("unsigned char s%d_%d;\n" % (m, g))
    written = globals_ + 2
    if m > 0:
        out.write("int h%d_0(int v);\n" % (m - 1))
        for g in range(8):
            out.write("extern unsigned char s0_%d;\n" % g)
        out.write("int h%d_0(int v) { return h%d_0(v) + s0_%d; }\n" % (m, m - 1, m & 7))
        written += 10
    else:
        out.write("int h0_0(int v) { return v + 1; }\n")
    f = 1
    while written < lines:
        g = (f * 7) % globals_
        out.write("int h%d_%d(int a)\n{\n    int t;\n" % (m, f))
        out.write("    t = h%d_%d(a) + s%d_%d;\n" % (m, f - 1, m, g))
        out.write("    if (t > %d) s%d_%d = t; else s%d_%d = a;\n" % (f & 127, m, g, m, (g + 1) % globals_))
        out.write("    s%d_%d += s%d_%d & %d;\n" % (m, (g + 2) % globals_, m, (g + 3) % globals_, f & 63))
        out.write("    while (t > 10) t = t - 3;\n")
        out.write("    return t + s%d_%d;\n}\n" % (m, (g + 4) % globals_))
        written += 10
        f += 1


def funcs(count, out, interrupt):
    out.write('# 1 "funcs.c"\n')
    for g in range(64):
        out.write("unsigned char g%d;\n" % g)
    for f in range(count - 1, -1, -1):   # callees before their callers
        g = f % 64
        out.write("unsigned char f%d(unsigned char a)\n{\n    unsigned char t;\n" % f)
        out.write("    t = a + g%d;\n" % g)
        if f % 8 == 0:
            for k in range(f + 1, min(f + 8, count)):
                out.write("    t += f%d(t);\n" % k)
        out.write("    if (t > %d)\n        g%d = t;\n" % (f & 127, (g + 1) % 64))
        out.write("    return t ^ g%d;\n}\n" % ((g + 2) % 64))
    out.write("void main(void)\n{\n")
    for f in range(0, count, 8):
        out.write("    g%d = f%d(g%d);\n" % (f % 64, f, (f + 3) % 64))
    out.write("}\n")
    if interrupt:
        out.write("void interrupt isr(void)\n{\n    g5 = f%d(g6);\n}\n" % ((count - 1) // 8 * 8))


def onefunc(count, out):
    """One long function, as a state machine or generated code makes it:
    count parts in turn a test and store, a counted loop summing globals,
    a loop over an array and stores of constants a test then reads, each
    with locals of its own, so that statements, labels, loops and autos all
    grow with count."""
    out.write('# 1 "onefunc.c"\n')
    for g in range(64):
        out.write("unsigned char g%d;\n" % g)
    out.write("unsigned char arr[16];\n")
    decl, body = [], []
    for i in range(count):
        g1, g2, g3 = "g%d" % (i * 7 % 64), "g%d" % (i * 11 % 64), "g%d" % (i * 13 % 64)
        kind = i % 4
        if kind == 0:
            decl.append("    unsigned char t%d;" % i)
            body.append("    t%d = r + %s;\n    if (t%d > %d)\n        %s = t%d;\n    r ^= t%d ^ %s;"
                        % (i, g1, i, i % 200, g2, i, i, g3))
        elif kind == 1:
            decl.append("    unsigned char k%d, s%d;" % (i, i))
            body.append("    s%d = r;\n    for (k%d = 0; k%d < %d; k%d++)\n        s%d += %s;\n    r += s%d;"
                        % (i, i, i, 4 + i % 26, i, i, g1, i))
        elif kind == 2:
            decl.append("    unsigned char k%d, s%d;" % (i, i))
            body.append("    s%d = 0;\n    for (k%d = 0; k%d < %d; k%d++)\n        s%d += arr[k%d & 15] + k%d;\n"
                        "    %s = k%d + s%d;" % (i, i, i, (4, 8, 16)[i % 3], i, i, i, i, g1, i, i))
        else:
            decl.append("    unsigned char u%d, v%d;" % (i, i))
            body.append("    u%d = %d;\n    v%d = u%d + r;\n    u%d = 5;\n    if (u%d == 5)\n        %s = v%d;\n"
                        "    r += v%d;" % (i, i % 9, i, i, i, i, g1, i, i))
    out.write("void main(void)\n{\n    unsigned char r;\n")
    out.write("\n".join(decl) + "\n    r = g1;\n" + "\n".join(body) + "\n    g0 = r;\n    for (;;)\n        ;\n}\n")


def asm(lines, out, peer):
    """The same instructions in either syntax; the peer's code comes in
    sections of 4,000 blocks, as its assembler wraps a section at 64 KB."""
    blocks = max(1, lines // 8)
    if peer:
        out.write("\tprocessor\tp16f877a\n\tradix\tdec\n\tglobal\tmain\n")
        out.write("vars\tudata\nvar\tres\t1\n")
        var = "var"
    else:
        out.write("\tpsect\ttext0,class=CODE,delta=2\n\tglobal\t_main\n")
        var = "_var&07Fh"
    for i in range(blocks):
        if i == 0:
            out.write("prog0\tcode\nmain:\n" if peer else "_main:\n")
        elif peer and i % 4000 == 0:
            out.write("prog%d\tcode\n" % (i // 4000))
        out.write("l%d:\tmovlw\t%d\n" % (i, i & 255))
        out.write("\tmovwf\t%s\n" % var)
        out.write("\taddwf\t0x20+(%d&0x3F),f\n" % i)
        out.write("\tbtfsc\t3,2\n")
        out.write("\tgoto\tl%d\n" % i)
        out.write("\tcall\tl%d\n" % (i // 2))
        out.write("\tbsf\t3,5\n")
        out.write("\tretlw\t%d\n" % (i & 255))
    if peer:
        out.write("\tend\n")
    else:
        out.write("\tpsect\trbss_0,class=BANK0,space=1\n_var:\tds\t1\n")


def psects(lines, out):
    for i in range(max(1, lines)):
        out.write("\tpsect\tp%d,class=CODE,delta=2\n\tnop\n" % i)


def debug(symbols, folder, per_module):
    os.makedirs(folder, exist_ok=True)
    per_module = per_module or 2000
    functions = max(1, per_module // 25)   # 5 symbols each; the rest are globals
    modules = max(1, symbols // per_module)
    word = 0
    sym = []
    lines = []
    for k in range(modules):
        sdb = ['[p GLOBOPT AUTOSTATIC PIC14 PICMIDHI PICLOMID ]', '[d version 1.1 ]',
               '[d chip 16F877A ]', '"1 m%d.c' % k, '[s S19 pair 3 `uc 1 a 1 0 `i 1 b 2 1 ]', '[v _word `i  1 t 2 ]']
        lines.append("m%d.obj\nm%d.c" % (k, k))
        for j in range(functions):
            f = "_f%d_%d" % (k, j)
            sym += ["%s %X 0 CODE" % (f, word), "__end_of%s %X 0 CODE" % (f, word + 8),
                    "?%s 70 0 COMMON" % f, "%s_x 70 0 COMMON" % f, "%s_t 72 0 COMMON" % f]
            sdb += ['"%d' % (10 * j + 2), '[v %s `(i  1 e 2 0 ]' % f, '{',
                    '[v %s_x `i  1 p 2 0 ]' % f, '[v %s_t `uc  1 a 1 2 ]' % f, '} 1']
            for n in range(3):
                lines.append("%d %X 0 CODE" % (10 * j + 3 + n, word + 2 * n))
            word += 8
        for g in range(per_module - 5 * functions):
            name = "_g%d_%d" % (k, g)
            bank = (g % 4) * 0x80
            sym.append("%s %X 0 BANK%d" % (name, 0x20 + bank + g % 0x50, g % 4))
            sdb.append('[v %s %s  1 e %d 0 ]' % (name, ("`uc", "`word", "`S19pair")[g % 3], (1, 2, 3)[g % 3]))
        with open(os.path.join(folder, "m%d.sdb" % k), "w") as out:
            out.write("\n".join(sdb) + "\n")
    with open(os.path.join(folder, "main.sym"), "w") as out:
        out.write("\n".join(sym) + "\n%%segments\ntext 0 %X CODE 0\n" % (word - 1))
        for b in range(4):
            out.write("bank%d %X %X BANK%d %X\n" % (b, 0x20 + b * 0x80, 0x6F + b * 0x80, b, 0x20 + b * 0x80))
        out.write("%locals\n" + "\n".join(lines) + "\n")
    with open(os.path.join(folder, "main.hex"), "w") as out:
        size = 2 * word
        for at in range(0, size, 16):
            if at % 0x10000 == 0:
                rec = [2, 0, 0, 4, at >> 24 & 0xFF, at >> 16 & 0xFF]
                out.write(":" + "".join("%02X" % b for b in rec) + "%02X\n" % (-sum(rec) & 0xFF))
            data = [(at + i) >> 1 & 0xFF if (at + i) % 2 == 0 else 0x30 for i in range(min(16, size - at))]
            rec = [len(data), at >> 8 & 0xFF, at & 0xFF, 0] + data
            out.write(":" + "".join("%02X" % b for b in rec) + "%02X\n" % (-sum(rec) & 0xFF))
        out.write(":00000001FF\n")


def main():
    kind, lines, name = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    module = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    if kind == "debug":
        debug(lines, name, module)
        return
    gens = {"macros": macros, "parse": parse, "small": lambda n, out: small(n, out, module),
            "funcs": lambda n, out: funcs(n, out, module), "onefunc": onefunc,
            "asm": lambda n, out: asm(n, out, False), "gpasm": lambda n, out: asm(n, out, True),
            "psects": psects}
    with open(name, "w") as out:
        gens[kind](lines, out)


if __name__ == "__main__":
    main()
