// printk_host.h compiled with the kernel's own headers (see norva_view_check).
#include <norva/console.h>
#include <norva/printk.h>

#include "printk_host.h"
