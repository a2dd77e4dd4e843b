// SPDX-License-Identifier: GPL-2.0
/* Module requests until the module loader exists: no module can be had. */
#include <norva/errno.h>
#include <norva/kmod.h>

int __request_module(bool wait, const char *name, ...)
{
	(void)wait;
	(void)name;
	return -ENOSYS;
}
