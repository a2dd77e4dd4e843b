/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The timer list report's iterator, for the file that offers it (the
 * /proc entry comes with the proc file system) and the SysRq action.
 */
#ifndef _KERNEL_TIME_TIMER_LIST_H
#define _KERNEL_TIME_TIMER_LIST_H

#include <norva/compiler.h>
#include <norva/types.h>

struct seq_file;
struct seq_operations;

/* The open file's state: the CPU of the position, the pass, the time read at position 0. */
struct timer_list_iter {
	int cpu;
	bool second_pass;
	u64 now;
};

__BEGIN_DECLS
extern const struct seq_operations timer_list_sops;
void *timer_list_start(struct seq_file *file, loff_t *offset);
void *timer_list_next(struct seq_file *file, void *v, loff_t *offset);
void timer_list_stop(struct seq_file *seq, void *v);
int timer_list_show(struct seq_file *m, void *v);
/* The whole report to the kernel log. */
void sysrq_timer_list_show(void);
__END_DECLS

#endif /* _KERNEL_TIME_TIMER_LIST_H */
