#!/usr/bin/env python3
"""Works out the expected results of the firmware programs on the host.

Each program is compiled by the host's C compiler with the target's data
model put in place (int and short 16 bits, long 32, plain char unsigned,
bit objects as _Bool, port registers as bytes with bit-field pins) and its
`//check` globals are written back into the file as `//= name bytes` lines,
the bytes in memory order (a program marked `//host none`, which the host
cannot run, keeps the lines written for it by hand). Run it after changing a program, then read the
new lines before committing them: a difference between the two sides is
either a fault of the compiler or a program that leaves C's defined
behaviour, and needs a look either way.

    expect.py [FILE.c...]      writes the lines into each file (default: all)
    expect.py --print FILE.c   prints them instead (the apps' test compares
                               them with the lines the file holds)
"""
import os, re, subprocess, sys, tempfile

SHIM = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "host_shim.h")).read()

# The target's type names put in host types, longest spellings first.
TYPES = [
    (r"\bunsigned\s+long\s+int\b", "uint32_t"), (r"\bunsigned\s+long\b", "uint32_t"),
    (r"\bsigned\s+long\b", "int32_t"), (r"\blong\s+int\b", "int32_t"), (r"\blong\b", "int32_t"),
    (r"\bunsigned\s+short\s+int\b", "uint16_t"), (r"\bunsigned\s+short\b", "uint16_t"),
    (r"\bunsigned\s+int\b", "uint16_t"), (r"\bunsigned\s+char\b", "uint8_t"),
    (r"\bsigned\s+char\b", "int8_t"), (r"\bunsigned\b(?!\s*:)", "uint16_t"),
    (r"\bunsigned(?=\s+\w+\s*:)", "uint16_t"), (r"\bsigned\s+int\b", "int16_t"),
    (r"\bshort\s+int\b", "int16_t"), (r"\bshort\b", "int16_t"), (r"\bint\b", "int16_t"),
]


def host_text(src):
    out = []
    for line in src.split("\n"):
        # string and character literals are kept as they are
        parts = re.split(r'("(?:[^"\\]|\\.)*"|\'(?:[^\'\\]|\\.)*\')', line)
        for i in range(0, len(parts), 2):
            for pat, rep in TYPES:
                parts[i] = re.sub(pat, rep, parts[i])
        out.append("".join(parts))
    return "\n".join(out)


def host_lines(path):
    """The `//= name bytes` lines of the host's run of the program, or None
    for a program the host cannot run."""
    src = open(path).read()
    if re.search(r"^//host none$", src, re.M):
        return None   # its expected lines are worked out apart (see the program)
    names = re.search(r"^//check (.*)$", src, re.M).group(1).split()
    body = "\n".join(l for l in src.split("\n") if not l.startswith("//= "))
    dump = "\n#undef main\nint main(void)\n{\n    pic_main();\n"
    for n in names:
        # the dump's own names are ones no program uses, so that a global
        # called p or k is the one measured
        dump += ('    { const unsigned char *host_p_ = (const unsigned char *)&%s; fprintf(stdout, "%s");'
                 ' for (unsigned host_k_ = 0; host_k_ < sizeof %s; host_k_++) fprintf(stdout, " %%02x", host_p_[host_k_]);'
                 ' fprintf(stdout, "\\n"); }\n') % (n, n, n)
    dump += "    return 0;\n}\n"
    with tempfile.TemporaryDirectory() as d:
        c = os.path.join(d, "p.c")
        open(c, "w").write(SHIM + "\n#line 1 \"%s\"\n" % os.path.basename(path) + host_text(body) + dump)
        subprocess.run(["gcc", "-std=gnu11", "-funsigned-char", "-fwrapv", "-w", "-o", os.path.join(d, "p"), c, "-lm"], check=True)
        lines = subprocess.run([os.path.join(d, "p")], check=True, capture_output=True, text=True).stdout.split("\n")
    return ["//= " + l for l in lines if l]


def expect(path):
    lines = host_lines(path)
    if lines is None:
        return
    body = "\n".join(l for l in open(path).read().split("\n") if not l.startswith("//= "))
    body = body.rstrip("\n") + "\n" + "\n".join(lines) + "\n"
    open(path, "w").write(body)


if sys.argv[1:2] == ["--print"]:
    for p in sys.argv[2:]:
        for line in host_lines(p) or []:
            print(line)
else:
    for p in sys.argv[1:] or sorted(f for f in os.listdir(".") if f.endswith(".c")):
        expect(p)
