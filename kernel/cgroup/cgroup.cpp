// SPDX-License-Identifier: GPL-2.0
/*
 * The control-group core's fork, exit and release hooks. Every task points
 * at a css_set; until a control-group file system is first mounted
 * (use_task_css_set_links) tasks point at init_css_set without being
 * linked on its lists or counted in nr_tasks. A task that was never linked
 * takes its set reference at exit, so that cgroup_free drops exactly one.
 * No controller is registered yet, so no fork is refused.
 */
#include <norva/bug.h>
#include <norva/cgroup.h>
#include <norva/export.h>
#include <norva/list.h>
#include <norva/sched.h>

extern "C" {

struct css_set init_css_set = {
	.refcount = REFCOUNT_INIT(1),
	.nr_tasks = 0,
	.tasks = LIST_HEAD_INIT(init_css_set.tasks),
	.dying_tasks = LIST_HEAD_INIT(init_css_set.dying_tasks),
};

bool use_task_css_set_links;

void put_css_set(struct css_set *cset)
{
	/* Only init_css_set exists; it is never freed, its count only balanced. */
	WARN_ON_ONCE(refcount_dec_and_test(&cset->refcount));
}

void cgroup_fork(struct task_struct *child)
{
	child->cgroups = &init_css_set;
	INIT_LIST_HEAD(&child->cg_list);
}

int cgroup_can_fork(struct task_struct *child)
{
	return 0;
}

void cgroup_cancel_fork(struct task_struct *child)
{
}

void cgroup_post_fork(struct task_struct *child)
{
	/* Tasks join their set's lists once a hierarchy is mounted. */
}

void cgroup_exit(struct task_struct *tsk)
{
	if (list_empty(&tsk->cg_list))
		get_css_set(tsk->cgroups);
}

void cgroup_release(struct task_struct *tsk)
{
}

void cgroup_free(struct task_struct *tsk)
{
	put_css_set(tsk->cgroups);
}

} /* extern "C" */
