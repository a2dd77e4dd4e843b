/* SPDX-License-Identifier: GPL-2.0 */
/* System sleep: suspend to RAM and hibernation. */
#ifndef _NORVA_SUSPEND_H
#define _NORVA_SUSPEND_H

#include <norva/compiler.h>

struct notifier_block;

/* System sleep states. */
typedef int suspend_state_t;
#define PM_SUSPEND_ON 0
#define PM_SUSPEND_TO_IDLE 1
#define PM_SUSPEND_STANDBY 2
#define PM_SUSPEND_MEM 3

/* Events of the PM notifier chain. */
#define PM_HIBERNATION_PREPARE 0x0001
#define PM_POST_HIBERNATION 0x0002
#define PM_SUSPEND_PREPARE 0x0003
#define PM_POST_SUSPEND 0x0004
#define PM_RESTORE_PREPARE 0x0005
#define PM_POST_RESTORE 0x0006

__BEGIN_DECLS
/* Enters the sleep state; 0 after resuming, or a negative error. */
int pm_suspend(suspend_state_t state);
/* The suspend and hibernation notifier chain (blocking). */
int register_pm_notifier(struct notifier_block *nb);
int unregister_pm_notifier(struct notifier_block *nb);
/* Saves the system image and powers down; 0 after resuming, or a negative error. */
int hibernate(void);
__END_DECLS

#endif
