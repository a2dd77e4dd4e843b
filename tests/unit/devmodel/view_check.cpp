// devmodel_host.h compiled with the kernel's own headers and the kernel-side
// definitions of its functions (devmodel_kside.cpp), so that a declaration
// that differs from its definition does not build (see norva_view_check).
#include <norva/types.h>

#include "devmodel_host.h"
#include "devmodel_kside.cpp"
