// clocksource_host.h compiled with the kernel's own headers (see
// norva_view_check), and its record laid beside the kernel's.
#include <norva/clocksource.h>

#include "clocksource_host.h"
#include "view/same_layout.h"

namespace view {
#define NORVA_VIEW_TYPES
#undef CLOCKSOURCE_HOST_H
#include "clocksource_host.h"
}

NV_SAME_SIZE(view::clocksource, ::clocksource);
NV_SAME_MEMBER(view::clocksource, ::clocksource, read);
NV_SAME_MEMBER(view::clocksource, ::clocksource, mask);
NV_SAME_MEMBER(view::clocksource, ::clocksource, mult);
NV_SAME_MEMBER(view::clocksource, ::clocksource, shift);
NV_SAME_MEMBER(view::clocksource, ::clocksource, max_idle_ns);
NV_SAME_MEMBER(view::clocksource, ::clocksource, maxadj);
/* The architecture's data is one flag. */
NV_SAME_MEMBER_AS(view::clocksource, vdso_direct, ::clocksource, archdata);
NV_SAME_MEMBER(view::clocksource, ::clocksource, max_cycles);
NV_SAME_MEMBER(view::clocksource, ::clocksource, name);
NV_SAME_MEMBER(view::clocksource, ::clocksource, list);
NV_SAME_MEMBER(view::clocksource, ::clocksource, rating);
NV_SAME_MEMBER(view::clocksource, ::clocksource, enable);
NV_SAME_MEMBER(view::clocksource, ::clocksource, disable);
NV_SAME_MEMBER(view::clocksource, ::clocksource, flags);
NV_SAME_MEMBER(view::clocksource, ::clocksource, suspend);
NV_SAME_MEMBER(view::clocksource, ::clocksource, resume);
NV_SAME_MEMBER(view::clocksource, ::clocksource, mark_unstable);
NV_SAME_MEMBER(view::clocksource, ::clocksource, tick_stable);
NV_SAME_MEMBER(view::clocksource, ::clocksource, owner);
