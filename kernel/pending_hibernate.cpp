// SPDX-License-Identifier: GPL-2.0
/*
 * Hibernation until it is built.
 */
#include <norva/errno.h>
#include <norva/suspend.h>

extern "C" {

__weak int hibernate(void)
{
	return -ENOSYS;
}

} /* extern "C" */
