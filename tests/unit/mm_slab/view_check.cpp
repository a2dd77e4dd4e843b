// slab_view.h compiled with the kernel's own headers (see norva_view_check).
#include <norva/cpumask.h>
#include <norva/mm.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/thread_info.h>
#include <norva/uaccess.h>
#include <mm/slab.h>

#include "slab_view.h"
