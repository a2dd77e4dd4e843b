// SPDX-License-Identifier: GPL-2.0
/* Stand-in until the module loader's user-mode helper exists: no module can be loaded. */
#include <norva/errno.h>
#include <norva/kmod.h>

int __request_module(bool wait, const char *name, ...)
{
	return -ENOSYS;
}
