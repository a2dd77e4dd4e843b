// stores.h compiled with the kernel's own headers (see norva_view_check).
#include <norva/idr.h>
#include <norva/radix-tree.h>

#include "stores.h"
