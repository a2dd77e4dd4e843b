// SPDX-License-Identifier: GPL-2.0
/*
 * User-mode helpers until they are built: no program can be started.
 */
#include <norva/errno.h>
#include <norva/umh.h>

extern "C" {

__weak int call_usermodehelper(const char *path, char **argv, char **envp, int wait)
{
	return -ENOSYS;
}

__weak int usermodehelper_disable(void)
{
	return -ENOSYS;
}

} /* extern "C" */
