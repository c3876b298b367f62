/* A logging module as drivers share one: log functions of the program's
   own taking a format and `...`, a va_list passed on to vsprintf after a
   level prefix, a level filter, a wrapper that adds the module name and
   forwards its own va_list, and vprintf through putch into a trace
   buffer. */
//chips 16F877A 16F887
//check lines trace ntrace dropped
#include <stdio.h>
#include <stdarg.h>
#include <string.h>
enum { LOG_ERR, LOG_WARN, LOG_INFO, LOG_DEBUG };
static const char *const level_tag[] = {"E", "W", "I", "D"};
static unsigned char log_level = LOG_INFO;
char lines[4][22];   /* four lines fit one bank */
static unsigned char nlines;
char trace[40];
unsigned char ntrace;
unsigned char dropped;

void putch(char c)
{
    if (ntrace < sizeof trace - 1)
        trace[ntrace++] = c;
}

static void vlog(unsigned char level, const char *module, const char *fmt, va_list ap)
{
    char *p;
    if (level > log_level) {
        dropped++;
        return;
    }
    if (nlines == 4)
        return;
    p = lines[nlines++];
    p += sprintf(p, "%s:%s ", level_tag[level], module);
    vsprintf(p, fmt, ap);
}

static void log_msg(unsigned char level, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vlog(level, "main", fmt, ap);
    va_end(ap);
}

static void adc_log(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vlog(LOG_WARN, "adc", fmt, ap);
    va_end(ap);
}

static void tracef(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
}

void main(void)
{
    int t = -42;
    long up = 123456L;
    log_msg(LOG_INFO, "boot %u.%u", 2, 17);
    log_msg(LOG_DEBUG, "not shown %d", 1);
    adc_log("ch%d=%4d", 3, t);
    log_msg(LOG_ERR, "up %ld s", up);
    log_msg(LOG_INFO, "%s", "last");
    tracef("[%02x|%-3s|%c]", 0xAB, "ok", 'z');
    tracef("%lu", 4000000000UL);
    FINISH();
}
//= lines 49 3a 6d 61 69 6e 20 62 6f 6f 74 20 32 2e 31 37 00 00 00 00 00 00 57 3a 61 64 63 20 63 68 33 3d 20 2d 34 32 00 00 00 00 00 00 00 00 45 3a 6d 61 69 6e 20 75 70 20 31 32 33 34 35 36 20 73 00 00 00 00 49 3a 6d 61 69 6e 20 6c 61 73 74 00 00 00 00 00 00 00 00 00 00 00
//= trace 5b 61 62 7c 6f 6b 20 7c 7a 5d 34 30 30 30 30 30 30 30 30 30 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
//= ntrace 14
//= dropped 01
