/* SPDX-License-Identifier: GPL-2.0 */
/* Helpers of the process status texts, shared with other per-process files. */
#ifndef _FS_PROC_ARRAY_H
#define _FS_PROC_ARRAY_H

#include <norva/compiler.h>
#include <norva/signal_types.h>

struct mm_struct;
struct seq_file;
struct task_struct;

__BEGIN_DECLS
/* The position of a state in the state-name table (8 for idle). */
unsigned int task_state_index_of(long state, int exit_state);
void proc_task_name(struct seq_file *m, struct task_struct *p, bool escape);
void render_sigset_t(struct seq_file *m, const char *header, sigset_t *set);
void task_mem(struct seq_file *m, struct mm_struct *mm);
unsigned long task_vsize(struct mm_struct *mm);
unsigned long task_statm(struct mm_struct *mm, unsigned long *shared, unsigned long *text,
			 unsigned long *data, unsigned long *resident);
int proc_tid_stat(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
		  struct task_struct *task);
__END_DECLS

#endif
