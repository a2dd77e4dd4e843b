// SPDX-License-Identifier: GPL-2.0
/*
 * The initcall tables, run by process 1: the early table before the other
 * CPUs start, then levels 0 to 7 in order. Every call goes through
 * do_one_initcall, which skips blacklisted functions and repairs (and
 * reports) a preemption count or interrupt state that a call left wrong.
 */
#include <norva/init.h>
#include <norva/irqflags.h>
#include <norva/kallsyms.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/memblock.h>
#include <norva/moduleparam.h>
#include <norva/preempt.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/timekeeping.h>
#include <asm/bug.h>

#include "boot_args.h"
#include "main.h"

/* Set by "initcall_debug": a line before and after every initcall. */
bool initcall_debug;

static int __init initcall_debug_setup(char *str)
{
	initcall_debug = true;
	return 1;
}
__setup("initcall_debug", initcall_debug_setup);

struct blacklist_entry {
	struct list_head next;
	char *buf;
};

/* Kept after start-up: module init functions go through do_one_initcall too. */
static LIST_HEAD(blacklisted_initcalls);

static int __init initcall_blacklist(char *str)
{
	char *str_entry;

	/* The value is cut at the commas; each piece names one function. */
	do {
		str_entry = strsep(&str, ",");
		if (str_entry) {
			struct blacklist_entry *entry;

			pr_debug("blacklisting initcall %s\n", str_entry);
			entry = (struct blacklist_entry *)__alloc_bootmem(sizeof(*entry), 8, 0);
			entry->buf = (char *)__alloc_bootmem(strlen(str_entry) + 1, 1, 0);
			strcpy(entry->buf, str_entry);
			list_add(&entry->next, &blacklisted_initcalls);
		}
	} while (str_entry);
	return 1;
}
__setup("initcall_blacklist=", initcall_blacklist);

/* The function's name, without offset and without a module suffix, against each entry. */
static bool initcall_blacklisted(initcall_t fn)
{
	struct blacklist_entry *entry;
	char fn_name[KSYM_SYMBOL_LEN];


	if (list_empty(&blacklisted_initcalls))
		return false;
	snprintf(fn_name, sizeof(fn_name), "%ps", (void *)fn);
	fn_name[strcspn(fn_name, " ")] = '\0';
	list_for_each_entry(entry, &blacklisted_initcalls, next) {
		if (!strcmp(fn_name, entry->buf)) {
			pr_debug("initcall %s blacklisted\n", fn_name);
			return true;
		}
	}
	return false;
}

static ktime_t initcall_calltime;

static void trace_initcall_start_cb(initcall_t fn)
{
	printk(KERN_DEBUG "calling  %pF @ %i\n", (void *)fn, current->pid);
	initcall_calltime = ktime_get();
}

static void trace_initcall_finish_cb(initcall_t fn, int ret)
{
	ktime_t rettime = ktime_get();

	printk(KERN_DEBUG "initcall %pF returned %d after %lld usecs\n", (void *)fn, ret,
	       (long long)((rettime - initcall_calltime) >> 10));
}

int do_one_initcall(initcall_t fn)
{
	int count = preempt_count();
	char msgbuf[64];
	int ret;

	if (initcall_blacklisted(fn))
		return -EPERM;

	if (initcall_debug)
		trace_initcall_start_cb(fn);
	ret = fn();
	if (initcall_debug)
		trace_initcall_finish_cb(fn, ret);

	msgbuf[0] = 0;
	if (preempt_count() != count) {
		strlcpy(msgbuf, "preemption imbalance ", sizeof(msgbuf));
		preempt_count_set(count);
	}
	if (irqs_disabled()) {
		strlcat(msgbuf, "disabled interrupts ", sizeof(msgbuf));
		local_irq_enable();
	}
	WARN(msgbuf[0], "initcall %pF returned with %s\n", (void *)fn, msgbuf);
	return ret;
}

static initcall_t *initcall_levels[] __initdata = {
	__initcall0_start, __initcall1_start, __initcall2_start, __initcall3_start, __initcall4_start,
	__initcall5_start, __initcall6_start, __initcall7_start, __initcall_end,
};

static const char *initcall_level_names[] __initdata = {
	"pure", "core", "postcore", "arch", "subsys", "fs", "device", "late",
};

void __init do_pre_smp_initcalls(void)
{
	for (initcall_t *fn = __initcall_start; fn < __initcall0_start; fn++)
		do_one_initcall(*fn);
}

static void __init do_initcall_level(int level)
{
	/* Only built-in parameters of this level would be set; none is built in. */
	strcpy(initcall_command_line, saved_command_line);
	parse_args(initcall_level_names[level], initcall_command_line, NULL, 0, (s16)level, (s16)level,
		   NULL, repair_env_string);

	for (initcall_t *fn = initcall_levels[level]; fn < initcall_levels[level + 1]; fn++)
		do_one_initcall(*fn);
}

void __init do_initcalls(void)
{
	for (int level = 0; level < (int)ARRAY_SIZE(initcall_levels) - 1; level++)
		do_initcall_level(level);
}
