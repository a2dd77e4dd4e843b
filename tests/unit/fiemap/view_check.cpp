// The view's prototypes against the kernel's (see norva_view_check).
#include <norva/fiemap.h>
#include "fiemap_host.h"
static_assert(sizeof(fx_extent) == sizeof(struct fiemap_extent), "the view's extent record");
