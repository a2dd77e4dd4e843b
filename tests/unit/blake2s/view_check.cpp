// blake2s_host.h compiled with the kernel's own headers and the kernel-side
// helpers' definitions (see norva_view_check).
#include <norva/blake2s.h>

#include "blake2s_host.h"
#include "blake2s_kside.cpp"
