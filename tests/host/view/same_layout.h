// Layout checks of structures that a host view restates: compiled in an
// area's view check, with the view's copy in namespace view beside the
// kernel's own, so a member that moved or changed size does not build.
#ifndef NORVA_TESTS_VIEW_SAME_LAYOUT_H
#define NORVA_TESTS_VIEW_SAME_LAYOUT_H

#include <norva/stddef.h>

/* Member vm of the view's type V lies where, and is as large as, km of the kernel's K. */
#define NV_SAME_MEMBER_AS(V, vm, K, km)                                             \
	static_assert(offsetof(V, vm) == offsetof(K, km) &&                             \
			      sizeof(((V *)nullptr)->vm) == sizeof(((K *)nullptr)->km), \
		      #V "::" #vm " differs from the kernel's")
/* The same, for a member of the same name. */
#define NV_SAME_MEMBER(V, K, m) NV_SAME_MEMBER_AS(V, m, K, m)

/* The whole structure: the same size (members are checked one by one). */
#define NV_SAME_SIZE(V, K) static_assert(sizeof(V) == sizeof(K), #V " differs in size from the kernel's")

#endif
