/* Assertions.
 *
 * assert(e) checks e where it stands. When e is 0 the program stops for
 * good: interrupts are disabled (on the mid-range chips; the baseline
 * chips have none) and __assert_fail, a function of the C library that
 * never returns (its char is never given), is called. It loops where it
 * stands, so a debugger or the simulator shows the program counter in
 * __assert_fail, and the return address on the stack names the assertion
 * that failed. A program may define __assert_fail itself (char
 * __assert_fail(void), never returning: a signal on a port pin, a reset):
 * the library's is then not linked.
 *
 * With NDEBUG defined where assert.h is included, assert(e) is ((void)0):
 * e is not evaluated and costs nothing. Each inclusion sets assert anew.
 *
 * static_assert(e, "text") is _Static_assert: checked when compiling.
 */
#ifndef __ASSERT_H
#define __ASSERT_H

char __assert_fail(void);

#if defined(_PIC14)
/* GIE: bit 7 of INTCON, which is at 0x0B in every bank of a mid-range chip */
extern volatile bit __assert_gie @ 0x5F;
#define __ASSERT_STOP() (__assert_gie = 0, __assert_fail())
#else
#define __ASSERT_STOP() __assert_fail()
#endif

#define static_assert _Static_assert

#endif

#undef assert
#ifdef NDEBUG
#define assert(e) ((void)0)
#else
#define assert(e) ((void)((e) || __ASSERT_STOP()))
#endif
