// SPDX-License-Identifier: GPL-2.0
/* The steal-clock hook; no guest-support driver installs one yet. */
#include <asm/paravirt.h>

extern "C" {

struct pv_time_ops pv_time_ops;
DEFINE_STATIC_KEY_FALSE(paravirt_steal_enabled);

} /* extern "C" */
