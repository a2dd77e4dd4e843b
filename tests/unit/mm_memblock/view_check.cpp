// memblock_host.h compiled with the kernel's own headers (see
// norva_view_check), and its records laid beside the kernel's.
#include <norva/memblock.h>
#include <asm/memory.h>

#include "memblock_host.h"
#include "view/same_layout.h"

namespace view {
#define NORVA_VIEW_TYPES
#undef MM_MEMBLOCK_HOST_H
#include "memblock_host.h"
}

NV_SAME_SIZE(view::memblock_region, ::memblock_region);
NV_SAME_MEMBER(view::memblock_region, ::memblock_region, base);
NV_SAME_MEMBER(view::memblock_region, ::memblock_region, size);
NV_SAME_MEMBER(view::memblock_region, ::memblock_region, flags);
NV_SAME_SIZE(view::memblock_type, ::memblock_type);
NV_SAME_MEMBER(view::memblock_type, ::memblock_type, cnt);
NV_SAME_MEMBER(view::memblock_type, ::memblock_type, max);
NV_SAME_MEMBER(view::memblock_type, ::memblock_type, total_size);
NV_SAME_MEMBER(view::memblock_type, ::memblock_type, regions);
NV_SAME_MEMBER(view::memblock_type, ::memblock_type, name);
NV_SAME_SIZE(view::memblock, struct ::memblock);
NV_SAME_MEMBER(view::memblock, struct ::memblock, bottom_up);
NV_SAME_MEMBER(view::memblock, struct ::memblock, current_limit);
NV_SAME_MEMBER(view::memblock, struct ::memblock, memory);
NV_SAME_MEMBER(view::memblock, struct ::memblock, reserved);
static_assert(view::MEMBLOCK_HOTPLUG == ::MEMBLOCK_HOTPLUG && view::MEMBLOCK_MIRROR == ::MEMBLOCK_MIRROR &&
	      view::MEMBLOCK_NOMAP == ::MEMBLOCK_NOMAP, "memblock flags differ from the kernel's");
