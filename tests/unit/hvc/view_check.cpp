// hvc_host.h compiled with the kernel's own headers and the kernel-side
// definitions of its functions (hvc_kside.cpp), so that a declaration
// that differs from its definition does not build (see norva_view_check).
#include <norva/types.h>

#include "hvc_host.h"
#include "hvc_kside.cpp"
