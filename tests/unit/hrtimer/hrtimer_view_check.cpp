// hrtimer_view.h compiled with the kernel's own headers and the kernel-side
// definitions of its functions (hrtimer_kside.cpp), so that a declaration
// that differs from its definition does not build (see norva_view_check).
#include <norva/types.h>

#include "hrtimer_view.h"
#include "hrtimer_kside.cpp"
