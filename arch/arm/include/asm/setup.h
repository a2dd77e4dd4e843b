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

extern const struct tagtable __tagtable_begin[], __tagtable_end[];

/* Registers a memory bank; 0 or -EINVAL. */
int arm_add_memory(u64 start, u64 size);

/* Formats into a 256-byte buffer and logs it through printk. */
__printf(1, 2) void early_print(const char *str, ...);

/* Copies 1,536 bytes of the tag list for /proc/atags. */
void save_atags(const struct tag *tags);

void setup_arch(char **cmdline_p);

__END_DECLS

#endif
