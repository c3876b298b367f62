/* alignas and alignof: every object here lies at any byte address, so
 * alignof gives 1 for every complete type.
 */
#ifndef __STDALIGN_H
#define __STDALIGN_H

#define alignof _Alignof
#define __alignof_is_defined 1

#endif
