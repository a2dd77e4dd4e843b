// SPDX-License-Identifier: GPL-2.0
/* /proc/cmdline: the command line the kernel was started with. */
#include <norva/init.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>

static int cmdline_proc_show(struct seq_file *m, void *v)
{
	seq_puts(m, saved_command_line);
	seq_putc(m, '\n');
	return 0;
}

static int __init proc_cmdline_init(void)
{
	proc_create_single("cmdline", 0, nullptr, cmdline_proc_show);
	return 0;
}
fs_initcall(proc_cmdline_init);
