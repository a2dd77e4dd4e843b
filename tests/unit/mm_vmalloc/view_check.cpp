// The kernel's part of vm_host.h compiled with the kernel's own headers
// (see norva_view_check).
#include <norva/gfp.h>
#include <norva/memblock.h>
#include <norva/mm.h>
#include <norva/percpu.h>
#include <norva/vmalloc.h>
#include <asm/sections.h>
#include <mm/percpu-internal.h>

#include "vm_host.h"
