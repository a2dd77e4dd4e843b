// ddebug_host.h compiled with the kernel's own headers (see norva_view_check).
#include <norva/dynamic_debug.h>

#include "ddebug_host.h"
