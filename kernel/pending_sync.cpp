// SPDX-License-Identifier: GPL-2.0
/*
 * Emergency write-back until file-system sync is built. The root is a RAM
 * file system, which has nothing to write back.
 */
#include <norva/fs.h>

extern "C" {

__weak void emergency_sync(void)
{
}

} /* extern "C" */
