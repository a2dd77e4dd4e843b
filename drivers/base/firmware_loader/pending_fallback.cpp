// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-in for the sysfs fallback of the firmware loader, which is not
 * built: a request that would wait for user space to supply the image
 * fails with the error of its direct load.
 */
#include "firmware.h"

extern "C" int firmware_fallback_sysfs(struct firmware *fw, const char *name, struct device *device,
				       u32 opt_flags, int ret)
{
	return ret;
}
