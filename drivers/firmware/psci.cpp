// SPDX-License-Identifier: GPL-2.0
/*
 * PSCI firmware calls. The CPU and system operations are not built yet, so
 * the firmware is not probed and cannot start CPUs: setup_arch then keeps
 * the machine's own SMP operations.
 */
#include <norva/errno.h>
#include <norva/psci.h>
#include <asm/smp.h>

extern "C" {

/* Operations that start CPUs through PSCI CPU_ON: none until it is built. */
const struct smp_operations psci_smp_ops = {};

int psci_dt_init(void)
{
	return -ENODEV;
}

bool psci_smp_available(void)
{
	return false;
}

} /* extern "C" */
