// fsnotify_host.h compiled with the kernel's own headers and the kernel-side
// definitions of its functions (fsnotify_kside.cpp), so that a declaration
// that differs from its definition does not build (see norva_view_check).
#include <norva/types.h>

#include "fsnotify_host.h"
#include "fsnotify_kside.cpp"
