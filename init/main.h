/* SPDX-License-Identifier: GPL-2.0 */
/* The start-up's view of the steps that other subsystems provide. */
#ifndef _INIT_MAIN_H
#define _INIT_MAIN_H

#include <norva/compiler.h>

#define __read_mostly __section(".data..read_mostly")

__BEGIN_DECLS

enum system_states {
	SYSTEM_BOOTING,
	SYSTEM_SCHEDULING,
	SYSTEM_RUNNING,
	SYSTEM_HALT,
	SYSTEM_POWER_OFF,
	SYSTEM_RESTART,
	SYSTEM_SUSPEND,
};

extern enum system_states system_state;
extern bool early_boot_irqs_disabled;

void start_kernel(void);
void smp_setup_processor_id(void);
void parse_early_param(void);
void mem_init(void);
void hyp_mode_check(void);

__END_DECLS

#endif
