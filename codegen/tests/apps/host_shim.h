/* The target's environment for the host's compiler (see expect.py). */
#include <stdint.h>
#include <string.h>
#include <stdio.h>
#include <stdarg.h>
/* the target lays structures out without padding */
#pragma pack(1)
typedef _Bool bit;
/* the bank qualifiers place objects on the target only */
#define bank1
#define bank2
#define bank3
#define FINISH() return
#define main pic_main
#define __CONFIG(x)
#define PORTBITS(P, p) union { uint8_t byte; struct { unsigned b0:1, b1:1, b2:1, b3:1, b4:1, b5:1, b6:1, b7:1; }; } p##_u;
PORTBITS(PORTB, portb)
PORTBITS(PORTC, portc)
PORTBITS(GPIO, gpio)
PORTBITS(PORTA, porta)
PORTBITS(PORTD, portd)
#define PORTA porta_u.byte
#define PORTD portd_u.byte
#define PORTB portb_u.byte
#define PORTC portc_u.byte
#define GPIO gpio_u.byte
#define RB0 portb_u.b0
#define RB1 portb_u.b1
#define RB2 portb_u.b2
#define RB3 portb_u.b3
#define RB4 portb_u.b4
#define RB5 portb_u.b5
#define RB6 portb_u.b6
#define RB7 portb_u.b7
#define RC0 portc_u.b0
#define RC1 portc_u.b1
#define RC2 portc_u.b2
#define GP0 gpio_u.b0
#define GP1 gpio_u.b1
#define GP2 gpio_u.b2
#define GP4 gpio_u.b4
#define GP5 gpio_u.b5
#define RA0 porta_u.b0
#define RA1 porta_u.b1
#define RA2 porta_u.b2
#define RA3 porta_u.b3
#define RD0 portd_u.b0
#define RD1 portd_u.b1
#define RD2 portd_u.b2
#define RD3 portd_u.b3
#define RD4 portd_u.b4
#define RD5 portd_u.b5
#define RD6 portd_u.b6
#define RD7 portd_u.b7
uint8_t TRISA, TRISB, TRISC, TRISD, TRISIO, CMCON, ANSEL;
/* registers the hardware does not change by itself, as bytes (the timers
   stopped or clocked from an idle pin keep what was written) */
uint8_t TMR0, TMR1L, TMR1H, T1CON;
uint8_t TXSTA, RCSTA, SPBRG, CCPR1L, CCP1CON, CCPR2L, CCP2CON, PR2, T2CON, ADCON0, ADCON1, OPTION_REG;
/* delays take no time on the host */
#define _delay(n) ((void)0)
#define __delay_us(x) ((void)0)
#define __delay_ms(x) ((void)0)
/* the l modifier dropped: the host's int is the target's long */
static void pic_format(char *f, const char *fmt)
{
    int k = 0;
    for (const char *p = fmt; *p; p++) {
        if (*p == 'l' && k > 0 && strchr("%0123456789-+ #.", f[k - 1]))
            continue;
        f[k++] = *p;
    }
    f[k] = 0;
}
static int pic_sprintf(char *buf, const char *fmt, ...)
{
    char f[128];
    pic_format(f, fmt);
    va_list ap;
    va_start(ap, fmt);
    int n = vsprintf(buf, f, ap);
    va_end(ap);
    return n;
}
#define sprintf pic_sprintf
/* printf through the program's putch */
void putch(char c) __attribute__((weak));
static int pic_printf(const char *fmt, ...)
{
    char buf[256], f[128];
    pic_format(f, fmt);
    va_list ap;
    va_start(ap, fmt);
    int n = vsprintf(buf, f, ap);
    va_end(ap);
    for (int i = 0; i < n; i++)
        putch(buf[i]);
    return n;
}
#define printf pic_printf
static int pic_vsprintf(char *buf, const char *fmt, va_list ap)
{
    char f[128];
    pic_format(f, fmt);
    return vsprintf(buf, f, ap);
}
static int pic_vprintf(const char *fmt, va_list ap)
{
    char buf[256];
    int n = pic_vsprintf(buf, fmt, ap);
    for (int i = 0; i < n; i++)
        putch(buf[i]);
    return n;
}
#define vsprintf pic_vsprintf
/* va_arg of the target's 16-bit int takes the host's int it was passed as */
#undef va_arg
#define va_arg(ap, T) ((T)__builtin_va_arg(ap, __typeof__((T)0 + 0)))
#define vprintf pic_vprintf
/* EEPROM as an array written at once */
static uint8_t host_eeprom[256];
#define EEPROM_WRITE(a, v) (host_eeprom[(uint8_t)(a)] = (v))
#define EEPROM_READ(a) host_eeprom[(uint8_t)(a)]
#define WR 0
/* the interrupt function is an ordinary one on the host, which a program
   calls where the target raises the interrupt (see isrring.c) */
#define HOST 1
#define interrupt
uint8_t INTE, INTF, GIE, PEIE;
/* in-line assembly does nothing on the host; STATUS's power bits read
   as after a power-on reset */
#define asm(x) ((void)0)
uint8_t STATUS = 0x18;
#define NOT_TO ((STATUS >> 4) & 1)
#define NOT_PD ((STATUS >> 3) & 1)
/* the heap's size set by the program; a request larger than it fails
   (see heap.c, which asks no more of the host's allocator than that) */
/* (the host's pid_t is renamed on the way: a program may name a type so) */
#define pid_t host_pid_t
#include <stdlib.h>
#undef pid_t
#define MALLOC_HEAP(n) static const size_t host_heap_size = (n)
#define malloc(n) ((size_t)(n) > host_heap_size ? NULL : malloc(n))
