/* SPDX-License-Identifier: GPL-2.0 */
/* Boot tag handlers and the architecture's boot-time helpers. */
#ifndef __ASMARM_SETUP_H
#define __ASMARM_SETUP_H

#include <norva/init.h>
#include <uapi/asm/setup.h>

/* Registers a tag handler in the table between __tagtable_begin and __tagtable_end. */
#define __tag __used __section(".taglist.init")
#define __tagtable(tag, fn) \
	static const struct tagtable __tagtable_##fn __tag = {tag, fn}

__BEGIN_DECLS
/* The boot CPU's and the machine's names, for the processor information file. */
extern const char *cpu_name;
extern const char *machine_name;
/* /proc/cpuinfo: one record holding every online CPU's block and the machine lines. */
struct seq_operations;
extern const struct seq_operations cpuinfo_op;

extern const struct tagtable __tagtable_begin[], __tagtable_end[];

/* Registers a memory bank; 0 or -EINVAL. */
int arm_add_memory(u64 start, u64 size);

/* Formats into a 256-byte buffer and logs it through printk. */
__printf(1, 2) void early_print(const char *str, ...);

/* Copies 1,536 bytes of the tag list for /proc/atags. */
void save_atags(const struct tag *tags);

void setup_arch(char **cmdline_p);

/* The memory set-up of arch/arm/mm, in the order setup_arch runs it. */
struct machine_desc;
void early_mm_init(const struct machine_desc *mdesc);
void init_default_cache_policy(unsigned long pmd);
/* Ends low memory below the vmalloc area and the highest usable frame. */
void adjust_lowmem_bounds(void);
void paging_init(const struct machine_desc *mdesc);
/* Reserves the 20 KiB of swapper_pg_dir. */
void arm_mm_memblock_reserve(void);

/* Per-CPU exception stacks and processor state of the running CPU. */
void cpu_init(void);
__END_DECLS

#endif
