// sysctl_host.h compiled with the kernel's own headers (see norva_view_check).
#include <norva/sysctl.h>
#include <asm/io.h>

#include "sysctl_host.h"
