// Stand-ins for kernel types that the host views' prototypes name, laid
// out as the kernel's; a view compiled for its check (NORVA_VIEW_CHECK)
// takes the kernel's own instead.
#ifndef NORVA_TESTS_VIEW_HOST_TYPES_H
#define NORVA_TESTS_VIEW_HOST_TYPES_H

#ifndef NORVA_VIEW_CHECK
typedef struct {
	unsigned long bits[1];
} nodemask_t;
#endif

typedef unsigned int gfp_t;

#endif
