// SPDX-License-Identifier: GPL-2.0
/* The machine's restart hook, copied from its descriptor by setup_arch. */
#include <asm/system_misc.h>

void (*arm_pm_restart)(int reboot_mode, const char *cmd);
