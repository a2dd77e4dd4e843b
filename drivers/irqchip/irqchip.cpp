// SPDX-License-Identifier: GPL-2.0
/* Probing of the device tree's interrupt controllers through the link-time match table. */
#include <norva/init.h>
#include <norva/irqchip.h>

/* The table's terminating all-zero row, placed last by the linker script. */
static const struct of_device_id irqchip_of_match_end __used __section("__irqchip_of_table_end") = {};

void __init irqchip_init(void)
{
	of_irq_init(__irqchip_of_table);
}
