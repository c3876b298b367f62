// The stop of a failed assertion (assert.h, which has disabled interrupts
// before the call): a loop on itself, where a debugger finds the program.
#include <assert.h>

char __assert_fail(void)
{
    for (;;)
        continue;
}
