// tick_sched_view.h compiled with the kernel's own headers and the kernel-side
// definitions of its functions (tick_sched_kside.cpp), so that a declaration
// that differs from its definition does not build (see norva_view_check).
#include <norva/types.h>

#include "tick_sched_view.h"
#include "tick_sched_kside.cpp"
