// SPDX-License-Identifier: GPL-2.0
/* /proc/loadavg: the load averages, runnable tasks, threads and the last PID. */
#include <norva/idr.h>
#include <norva/init.h>
#include <norva/pid_namespace.h>
#include <norva/proc_fs.h>
#include <norva/sched.h>
#include <norva/sched/loadavg.h>
#include <norva/sched/task.h>
#include <norva/seq_file.h>

#include "internal.h"

static int loadavg_proc_show(struct seq_file *m, void *v)
{
	struct pid_namespace *ns = (struct pid_namespace *)file_inode(m->file)->i_sb->s_fs_info;
	char line[80];
	int len;

	len = loadavg_text(line, sizeof(line), (long)nr_running(), nr_threads,
			   (int)idr_get_cursor(&ns->idr) - 1);
	seq_write(m, line, min_t(int, len, (int)sizeof(line) - 1));
	return 0;
}

static int __init proc_loadavg_init(void)
{
	proc_create_single("loadavg", 0, nullptr, loadavg_proc_show);
	return 0;
}
fs_initcall(proc_loadavg_init);
