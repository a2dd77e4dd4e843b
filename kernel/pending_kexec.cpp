// SPDX-License-Identifier: GPL-2.0
/*
 * Starting a loaded kernel until kexec is built: none can be loaded.
 */
#include <norva/errno.h>
#include <norva/kexec.h>

extern "C" {

__weak int kernel_kexec(void)
{
	return -ENOSYS;
}

} /* extern "C" */
