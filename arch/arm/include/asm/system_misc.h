/* SPDX-License-Identifier: GPL-2.0 */
#ifndef _ASM_ARM_SYSTEM_MISC_H
#define _ASM_ARM_SYSTEM_MISC_H

#include <norva/compiler.h>

__BEGIN_DECLS
/*
 * The machine's restart routine (reboot mode, command): copied from its
 * descriptor by setup_arch, or set by firmware support. machine_restart
 * prefers it to the restart handlers.
 */
extern void (*arm_pm_restart)(int reboot_mode, const char *cmd);
__END_DECLS

#endif
