// diag_host.h compiled with the kernel's own headers (see norva_view_check).
#include <norva/io.h>
#include <norva/mm.h>
#include <norva/nmi.h>
#include <norva/stmp_device.h>

#include "diag_host.h"
