/* bool, the _Bool of C: a byte that holds 0 or 1 (any other value stored
 * in it becomes 1).
 */
#ifndef __STDBOOL_H
#define __STDBOOL_H

#define bool _Bool
#define true 1
#define false 0
#define __bool_true_false_are_defined 1

#endif
