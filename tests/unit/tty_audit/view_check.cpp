// The view's prototypes against the kernel's (see norva_view_check).
#include <norva/tty_audit.h>
#include "audit_host.h"
