/*
 * The memory-extras tests use the target's fixed-map layout itself (slot
 * indices and addresses), not the common host double: the tests map the
 * fixed-map range into the test process and supply __set_fixmap.
 */
#include "../../../../../arch/arm/include/asm/fixmap.h"
