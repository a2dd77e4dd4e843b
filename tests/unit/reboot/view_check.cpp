// The views' prototypes against the kernel's (see norva_view_check).
#include <norva/notifier.h>
#include <norva/psci.h>
#include <norva/reboot.h>
#include "core_host.h"
#include "reboot_host.h"
