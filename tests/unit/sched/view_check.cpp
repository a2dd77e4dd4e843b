// sched_host.h compiled with the kernel's own headers (see norva_view_check).
#include <norva/sched.h>
#include <norva/spinlock.h>
#include <norva/swait.h>
#include <norva/wait.h>
#include <norva/wait_bit.h>
#include <kernel/sched/pelt.h>
#include <kernel/sched/sched.h>
#include <norva/sched/loadavg.h>

#include "sched_host.h"
#include "pelt_host.h"
