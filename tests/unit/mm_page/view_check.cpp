// page_view.h compiled with the kernel's own headers (see norva_view_check).
#include <norva/gfp.h>
#include <norva/memblock.h>
#include <norva/mm.h>
#include <uapi/norva/sysinfo.h>
#include <mm/internal.h>

#include "page_view.h"
