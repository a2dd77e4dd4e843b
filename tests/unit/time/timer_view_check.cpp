// timer_host.h compiled with the kernel's own headers (see norva_view_check),
// and its timer_list laid beside the kernel's.
#include <norva/cpumask.h>
#include <norva/jiffies.h>
#include <norva/timer.h>

#include "timer_host.h"
#include "view/same_layout.h"

namespace view {
#define NORVA_VIEW_TYPES
#undef TIMER_HOST_H
#include "timer_host.h"
}

NV_SAME_SIZE(view::timer_list, ::timer_list);
NV_SAME_MEMBER(view::timer_list, ::timer_list, expires);
NV_SAME_MEMBER(view::timer_list, ::timer_list, function);
NV_SAME_MEMBER(view::timer_list, ::timer_list, flags);
