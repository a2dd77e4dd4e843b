// SPDX-License-Identifier: GPL-2.0
/*
 * The personality word: execution-domain variants of a process; only the
 * native domain exists, and /proc/execdomains lists it.
 */
#include <norva/init.h>
#include <norva/proc_fs.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/seq_file.h>

extern "C" {

static int execdomains_proc_show(struct seq_file *m, void *v)
{
	seq_puts(m, "0-0\tNorva           \t[kernel]\n");
	return 0;
}

static int __init proc_execdomains_init(void)
{
	proc_create_single("execdomains", 0, NULL, execdomains_proc_show);
	return 0;
}
device_initcall(proc_execdomains_init);

long sys_personality(unsigned int personality)
{
	unsigned int old = current->personality;

	if (personality != 0xffffffff)
		current->personality = personality;
	return old;
}

} /* extern "C" */
