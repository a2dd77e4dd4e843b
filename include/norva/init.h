/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Start-up sections and initcalls.
 *
 * Code and data used only during start-up live in the init sections, which
 * are freed once the first user program is about to run. Subsystems that
 * start_kernel does not start directly register an initcall of a fixed level;
 * the linker script collects each level's section in order.
 */
#ifndef _NORVA_INIT_H
#define _NORVA_INIT_H

#include <norva/compiler.h>
#ifndef __ASSEMBLY__
#include <norva/types.h>
#endif

#define __init __section(".init.text") __cold notrace
#define __initdata __section(".init.data")
#define __initconst __section(".init.rodata")
#define __exitdata __section(".exit.data")
#define __exit_call __used __section(".exitcall.exit")
#define __exit __section(".exit.text") __cold notrace
#define __ref __section(".ref.text") noinline
#define __refdata __section(".ref.data")
#define __init_memblock
#define __meminit __init
#define __meminitdata __initdata
#define __cpuinit
#define __ro_after_init __section(".data..ro_after_init")

/* Assembly-side equivalents. */
#define __HEAD .section ".head.text", "ax"
#define __INIT .section ".init.text", "ax"
#define __FINIT .previous
#define __INITDATA .section ".init.data", "aw", %progbits
#define __INITRODATA .section ".init.rodata", "a", %progbits

#ifndef __ASSEMBLY__
__BEGIN_DECLS

typedef int (*initcall_t)(void);
typedef void (*exitcall_t)(void);

extern initcall_t __initcall_start[], __initcall0_start[], __initcall1_start[], __initcall2_start[],
	__initcall3_start[], __initcall4_start[], __initcall5_start[], __initcall6_start[],
	__initcall7_start[], __initcall_end[];
extern initcall_t __con_initcall_start[], __con_initcall_end[];

extern char boot_command_line[];
extern char *saved_command_line;

/* "initcall_debug": report every initcall and its duration. */
/* True while start_kernel runs with interrupts off, before they are first enabled. */
extern bool early_boot_irqs_disabled;
extern bool initcall_debug;
/* Runs one initcall (or a module's init function); -EPERM when blacklisted. */
int do_one_initcall(initcall_t fn);

__END_DECLS

#define ___define_initcall(fn, id, sec)                                  \
	static initcall_t __initcall_##fn##id __used __section(#sec ".init") = fn

#define __define_initcall(fn, id) ___define_initcall(fn, id, .initcall##id)

#define early_initcall(fn) __define_initcall(fn, early)
#define pure_initcall(fn) __define_initcall(fn, 0)
#define core_initcall(fn) __define_initcall(fn, 1)
#define core_initcall_sync(fn) __define_initcall(fn, 1s)
#define postcore_initcall(fn) __define_initcall(fn, 2)
#define postcore_initcall_sync(fn) __define_initcall(fn, 2s)
#define arch_initcall(fn) __define_initcall(fn, 3)
#define arch_initcall_sync(fn) __define_initcall(fn, 3s)
#define subsys_initcall(fn) __define_initcall(fn, 4)
#define subsys_initcall_sync(fn) __define_initcall(fn, 4s)
#define fs_initcall(fn) __define_initcall(fn, 5)
#define fs_initcall_sync(fn) __define_initcall(fn, 5s)
#define rootfs_initcall(fn) __define_initcall(fn, rootfs)
#define device_initcall(fn) __define_initcall(fn, 6)
#define device_initcall_sync(fn) __define_initcall(fn, 6s)
#define late_initcall(fn) __define_initcall(fn, 7)
#define late_initcall_sync(fn) __define_initcall(fn, 7s)
#define __initcall(fn) device_initcall(fn)

#define console_initcall(fn) ___define_initcall(fn, , .con_initcall)

#define __exitcall(fn) static exitcall_t __exitcall_##fn __exit_call = fn

/* A boot option handler: "str" is matched against the command line. */
struct obs_kernel_param {
	const char *str;
	int (*setup_func)(char *);
	int early;
};

#define __setup_param(str, unique_id, fn, early)                             \
	static const char __setup_str_##unique_id[] __initconst __aligned(1) = str; \
	static const struct obs_kernel_param __setup_##unique_id __used            \
		__section(".init.setup") __aligned(sizeof(long)) = {                   \
			__setup_str_##unique_id, fn, early}

/* An option handled by the ordinary parse; returns 1 when it consumed it. */
#define __setup(str, fn) __setup_param(str, fn, fn, 0)

/* An option handled by parse_early_param, before memory exists; returns 0 on success. */
#define early_param(str, fn) __setup_param(str, fn, fn, 1)

/* Runs the early options of the boot command line (init/params_early.cpp). */
__BEGIN_DECLS
void parse_early_param(void);
/* Registers the root file-system type "rootfs", which the first mount is made of. */
int init_rootfs(void);
__END_DECLS

#endif /* !__ASSEMBLY__ */

#endif /* _NORVA_INIT_H */
