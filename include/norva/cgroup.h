/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Control groups, as far as the process code calls them: each task points
 * to a css_set; the hooks below keep that pointer and the set's reference
 * right across fork, exit, reaping and release. No controller and no
 * control-group file system exist yet, so tasks are not linked on the
 * sets' lists (use_task_css_set_links stays false) and no fork is refused.
 */
#ifndef _NORVA_CGROUP_H
#define _NORVA_CGROUP_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/refcount.h>

struct task_struct;

struct css_set {
	refcount_t refcount;
	int nr_tasks;
	struct list_head tasks;
	struct list_head dying_tasks;
};

__BEGIN_DECLS
extern struct css_set init_css_set;
extern bool use_task_css_set_links;

void cgroup_fork(struct task_struct *child);
int cgroup_can_fork(struct task_struct *child);
void cgroup_cancel_fork(struct task_struct *child);
void cgroup_post_fork(struct task_struct *child);
void cgroup_exit(struct task_struct *tsk);
void cgroup_release(struct task_struct *tsk);
void cgroup_free(struct task_struct *tsk);
void put_css_set(struct css_set *cset);
__END_DECLS

static inline void get_css_set(struct css_set *cset)
{
	refcount_inc(&cset->refcount);
}

#endif
