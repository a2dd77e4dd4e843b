// SPDX-License-Identifier: GPL-2.0
/*
 * Replaced by the security framework's dispatcher and the audit code when
 * their signal hooks are built: with no module registered and no audit
 * rule, every signal is allowed. Weak, so the real definitions take over.
 */
#include <norva/security.h>

extern "C" {

__weak int security_task_kill(struct task_struct *p, struct kernel_siginfo *info, int sig, const struct cred *cred)
{
	return 0;
}

__weak int audit_signal_info(int sig, struct task_struct *t)
{
	return 0;
}

} /* extern "C" */
