/* alignas and alignof: every object here lies at any byte address, so
 * alignof gives 1 for every complete type and alignas takes 0, 1 or a type
 * (a greater alignment is refused).
 */
#ifndef __STDALIGN_H
#define __STDALIGN_H

#define alignas _Alignas
#define alignof _Alignof
#define __alignas_is_defined 1
#define __alignof_is_defined 1

#endif
