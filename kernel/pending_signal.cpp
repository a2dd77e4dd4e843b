// SPDX-License-Identifier: GPL-2.0
/*
 * Signals to a process by its PID until the signal subsystem sends them.
 */
#include <norva/errno.h>
#include <norva/signal.h>

extern "C" {

__weak int kill_pid(struct pid *pid, int sig, int priv)
{
	return -ENOSYS;
}

} /* extern "C" */
