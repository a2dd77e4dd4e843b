// SPDX-License-Identifier: GPL-2.0
/*
 * CPU hotplug is not built: no CPU can be taken on- or offline, so there
 * is nothing to forbid.
 */
#include <norva/cpu.h>

extern "C" {

__weak void cpu_hotplug_disable(void)
{
}

} /* extern "C" */
