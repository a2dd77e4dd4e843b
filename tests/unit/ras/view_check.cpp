// ras_host.h compiled with the kernel's own headers and the kernel-side
// helpers' definitions (see norva_view_check).
#include <norva/ras.h>
#include <norva/types.h>

#include "ras_host.h"
#include "ras_kside.cpp"
