// SPDX-License-Identifier: GPL-2.0
/*
 * System sleep until the power-management core is built: its notifier
 * chain is kept, and no platform offers a sleep state, so suspend to RAM
 * is not valid (-EINVAL) and suspend to idle is not built (-ENOSYS).
 */
#include <norva/errno.h>
#include <norva/notifier.h>
#include <norva/suspend.h>

static BLOCKING_NOTIFIER_HEAD(pm_chain_head);

extern "C" {

__weak int register_pm_notifier(struct notifier_block *nb)
{
	return blocking_notifier_chain_register(&pm_chain_head, nb);
}

__weak int unregister_pm_notifier(struct notifier_block *nb)
{
	return blocking_notifier_chain_unregister(&pm_chain_head, nb);
}

__weak int pm_suspend(suspend_state_t state)
{
	if (state <= PM_SUSPEND_ON || state > PM_SUSPEND_MEM)
		return -EINVAL;
	if (state == PM_SUSPEND_TO_IDLE)
		return -ENOSYS;
	/* Standby and suspend to RAM need a platform's suspend operations: none exist. */
	return -EINVAL;
}

} /* extern "C" */
