/* SPDX-License-Identifier: GPL-2.0 */
/* The start-up's view of the steps that other subsystems provide. */
#ifndef _INIT_MAIN_H
#define _INIT_MAIN_H

#include <norva/compiler.h>
#include <norva/kernel.h>

#define __read_mostly __section(".data..read_mostly")

__BEGIN_DECLS


void start_kernel(void);
/* Starts process 1 and kthreadd; the boot CPU then becomes its idle task. */
void __noreturn rest_init(void);
void smp_setup_processor_id(void);
void mem_init(void);
/* The initcall tables: the early one, then levels 0 to 7. */
void do_pre_smp_initcalls(void);
void do_initcalls(void);

__END_DECLS

#endif
