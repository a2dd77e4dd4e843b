// rtmutex_host.h compiled with the kernel's own headers and the kernel-side
// definitions of its functions (rtmutex_fixture.cpp), so that a declaration
// that differs from its definition does not build (see norva_view_check).
#include <norva/types.h>

#include "rtmutex_host.h"
#include "rtmutex_fixture.cpp"
