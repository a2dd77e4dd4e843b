// bch_api.h compiled with the kernel's own headers (see norva_view_check).
#include <norva/bch.h>

#include "bch_api.h"
