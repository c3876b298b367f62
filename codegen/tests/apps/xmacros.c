/* Error codes, their names and their severities kept in one list and
   expanded three ways with X-macros: an enumeration, a table of names
   made by stringizing, and a table of levels; registers named by token
   pasting, a logging macro with a variable argument list into a
   buffer, and build options chosen by #if arithmetic and defined(). */
//chips 16F877A
//check log nlog counts name_len cfg line_no
#include <stdio.h>
#include <string.h>

#define ERRORS(X) \
    X(OK, 0) \
    X(TIMEOUT, 2) \
    X(CRC_FAIL, 3) \
    X(OVERRUN, 2) \
    X(BROWNOUT, 4)

#define AS_ENUM(name, level) ERR_##name,
#define AS_NAME(name, level) #name,
#define AS_LEVEL(name, level) level,
enum err { ERRORS(AS_ENUM) ERR_COUNT };
static const char *const err_names[] = { ERRORS(AS_NAME) };
static const unsigned char err_levels[] = { ERRORS(AS_LEVEL) };

#define VERSION_MAJOR 2
#define VERSION_MINOR 7
#if VERSION_MAJOR * 100 + VERSION_MINOR >= 205 && !defined(NO_CRC)
#define FEATURE_CRC 1
#elif defined(LEGACY)
#define FEATURE_CRC 0
#else
#error "no configuration"
#endif
#ifndef FEATURE_LOG
#define FEATURE_LOG (FEATURE_CRC + 1)
#endif

#define REG(n) reg_##n
#define CAT3(a, b, c) a##b##c
unsigned char REG(ctrl), REG(status), CAT3(reg_, da, ta);

char log[64];
unsigned char nlog;
#define LOG(fmt, ...) (nlog += sprintf(log + nlog, fmt, __VA_ARGS__))

unsigned char counts[ERR_COUNT];
unsigned char name_len[ERR_COUNT];
unsigned char cfg[4];
unsigned int line_no;

static void raise(enum err e)
{
    counts[e]++;
    if (err_levels[e] >= 3)
        LOG("%s/%u;", err_names[e], err_levels[e]);
}

void main(void)
{
    static const enum err seq[] = {ERR_TIMEOUT, ERR_CRC_FAIL, ERR_OK, ERR_BROWNOUT, ERR_CRC_FAIL, ERR_OVERRUN};
    unsigned char i;
    for (i = 0; i < sizeof seq / sizeof seq[0]; i++)
        raise(seq[i]);
    for (i = 0; i < ERR_COUNT; i++)
        name_len[i] = strlen(err_names[i]);
    REG(ctrl) = 0x80;
    REG(status) = REG(ctrl) >> 3;
    reg_data = sizeof err_levels;
    cfg[0] = FEATURE_CRC;
    cfg[1] = FEATURE_LOG;
    cfg[2] = reg_status + reg_data;
    cfg[3] = VERSION_MAJOR << 4 | VERSION_MINOR;
    line_no = __LINE__;
    LOG("n=%d", nlog);
    FINISH();
}
//= log 43 52 43 5f 46 41 49 4c 2f 33 3b 42 52 4f 57 4e 4f 55 54 2f 34 3b 43 52 43 5f 46 41 49 4c 2f 33 3b 6e 3d 33 33 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= nlog 25
//= counts 01 01 02 01 01
//= name_len 02 07 08 07 08
//= cfg 01 02 15 27
//= line_no 49 00
