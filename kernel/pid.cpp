// SPDX-License-Identifier: GPL-2.0
/*
 * Process IDs. A pid object holds one number per namespace level (only the
 * initial namespace exists so far, so one number) and the lists of the
 * tasks that use it. Numbers come from the namespace's ID table, cyclically
 * in [1, pid_max), and never below RESERVED_PIDS once the cursor has passed
 * it. A number's table entry stays empty until the object is complete, so a
 * lookup never finds a half-made pid. The object outlives its number until
 * the last reference goes, after a grace period.
 */
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/proc_fs.h>
#include <norva/proc_ns.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/slab.h>
#include <norva/spinlock.h>

extern "C" {

int pid_max = PID_MAX_DEFAULT;
int pid_max_min = RESERVED_PIDS + 1;
int pid_max_max = PID_MAX_LIMIT;

struct pid_namespace init_pid_ns = {
	.kref = {.refcount = REFCOUNT_INIT(2)},
	.idr = IDR_INIT(init_pid_ns.idr),
	.pid_allocated = PIDNS_ADDING,
	.child_reaper = &init_task,
	.pid_cachep = NULL,
	.level = 0,
	.parent = NULL,
	.user_ns = &init_user_ns,
	.ns = {.stashed = nullptr, .ops = &pidns_operations, .inum = PROC_PID_INIT_INO},
};
EXPORT_SYMBOL_GPL(init_pid_ns);

/* PID 0 of the initial namespace: the idle tasks' pid for every type. */
struct pid init_struct_pid = {
	.count = ATOMIC_INIT(1),
	.level = 0,
	.tasks = {},
	.rcu = {},
	.numbers = {{.nr = 0, .ns = &init_pid_ns}},
};

DEFINE_SPINLOCK(pidmap_lock);

/* The namespace code puts child namespaces; the initial one is never freed. */
static void put_pid_ns(struct pid_namespace *ns)
{
	WARN_ON_ONCE(ns != &init_pid_ns);
}

void put_pid(struct pid *pid)
{
	if (!pid)
		return;
	if (atomic_dec_and_test(&pid->count)) {
		struct pid_namespace *ns = pid->numbers[pid->level].ns;

		kmem_cache_free(ns->pid_cachep, pid);
		put_pid_ns(ns);
	}
}
EXPORT_SYMBOL_GPL(put_pid);

static void delayed_put_pid(struct callback_head *rhp)
{
	put_pid(container_of(rhp, struct pid, rcu));
}

void free_pid(struct pid *pid)
{
	unsigned long flags;

	spin_lock_irqsave(&pidmap_lock, flags);
	for (unsigned int i = 0; i <= pid->level; i++) {
		struct upid *upid = pid->numbers + i;
		struct pid_namespace *ns = upid->ns;

		switch (--ns->pid_allocated) {
		case 2:
		case 1:
			/* Only the reaper is left: it may be waiting for that. */
			wake_up_process(ns->child_reaper);
			break;
		case PIDNS_ADDING:
			/* The first fork in the namespace failed. */
			WARN_ON(ns->child_reaper);
			ns->pid_allocated = 0;
			break;
		}
		idr_remove(&ns->idr, (unsigned long)upid->nr);
	}
	spin_unlock_irqrestore(&pidmap_lock, flags);
	call_rcu(&pid->rcu, delayed_put_pid);
}

struct pid *alloc_pid(struct pid_namespace *ns)
{
	struct pid *pid;
	struct pid_namespace *tmp;
	int i, nr, retval;

	/* Each namespace's cache is sized for the numbers of its level. */
	pid = (struct pid *)kmem_cache_alloc(ns->pid_cachep, GFP_KERNEL);
	if (!pid)
		return (struct pid *)ERR_PTR(-ENOMEM);
	pid->level = ns->level;

	tmp = ns;
	for (i = (int)ns->level; i >= 0; i--) {
		int pid_min = 1;

		spin_lock_irq(&pidmap_lock);
		if (idr_get_cursor(&tmp->idr) > RESERVED_PIDS)
			pid_min = RESERVED_PIDS;
		/* The entry stays empty until the pid is complete. */
		nr = idr_alloc_cyclic(&tmp->idr, NULL, pid_min, pid_max, GFP_ATOMIC);
		spin_unlock_irq(&pidmap_lock);
		if (nr < 0) {
			retval = (nr == -ENOSPC) ? -EAGAIN : nr;
			goto out_free;
		}
		pid->numbers[i].nr = nr;
		pid->numbers[i].ns = tmp;
		tmp = tmp->parent;
	}
	/* Process 1 of a namespace brings the namespace's proc mount. */
	if (is_child_reaper(pid)) {
		retval = pid_ns_prepare_proc(ns);
		if (retval) {
			retval = -ENOMEM;
			i = -1;
			goto out_free;
		}
	}
	/* The namespace reference: the initial namespace is not counted. */
	atomic_set(&pid->count, 1);
	for (int type = 0; type < PIDTYPE_MAX; type++)
		INIT_HLIST_HEAD(&pid->tasks[type]);

	spin_lock_irq(&pidmap_lock);
	if (!(ns->pid_allocated & PIDNS_ADDING))
		goto out_unlock;
	for (i = (int)ns->level; i >= 0; i--) {
		struct upid *upid = pid->numbers + i;

		idr_replace(&upid->ns->idr, pid, (unsigned long)upid->nr);
		upid->ns->pid_allocated++;
	}
	spin_unlock_irq(&pidmap_lock);
	return pid;

out_unlock:
	spin_unlock_irq(&pidmap_lock);
	retval = -ENOMEM;
	i = -1;
out_free:
	/* Give back the numbers of the levels below i that were allocated. */
	spin_lock_irq(&pidmap_lock);
	while (++i <= (int)ns->level) {
		struct upid *upid = pid->numbers + i;

		idr_remove(&upid->ns->idr, (unsigned long)upid->nr);
	}
	/* No PID in use: the next attempt can give 1 again. */
	if (ns->pid_allocated == PIDNS_ADDING)
		idr_set_cursor(&ns->idr, 0);
	spin_unlock_irq(&pidmap_lock);
	kmem_cache_free(ns->pid_cachep, pid);
	return (struct pid *)ERR_PTR(retval);
}

void disable_pid_allocation(struct pid_namespace *ns)
{
	spin_lock_irq(&pidmap_lock);
	ns->pid_allocated &= ~PIDNS_ADDING;
	spin_unlock_irq(&pidmap_lock);
}

struct pid *find_pid_ns(int nr, struct pid_namespace *ns)
{
	if (nr <= 0)
		return NULL;
	return (struct pid *)idr_find(&ns->idr, (unsigned long)nr);
}
EXPORT_SYMBOL_GPL(find_pid_ns);

struct pid_namespace *task_active_pid_ns(struct task_struct *tsk)
{
	struct pid *pid = tsk->thread_pid;

	return pid ? pid->numbers[pid->level].ns : NULL;
}
EXPORT_SYMBOL_GPL(task_active_pid_ns);

struct pid *find_vpid(int nr)
{
	return find_pid_ns(nr, task_active_pid_ns(current));
}
EXPORT_SYMBOL_GPL(find_vpid);

/* The thread pid is the task's; the group, process-group and session pids its group's. */
static struct pid **task_pid_ptr(struct task_struct *task, enum pid_type type)
{
	return type == PIDTYPE_PID ? &task->thread_pid : &task->signal->pids[type];
}

void attach_pid(struct task_struct *task, enum pid_type type)
{
	struct pid *pid = *task_pid_ptr(task, type);

	/* Readers walk the list under RCU: publish the node before linking it. */
	smp_wmb();
	hlist_add_head(&task->pid_links[type], &pid->tasks[type]);
}

static void __change_pid(struct task_struct *task, enum pid_type type, struct pid *new_pid)
{
	struct pid **pid_ptr = task_pid_ptr(task, type);
	struct pid *pid = *pid_ptr;

	hlist_del_init(&task->pid_links[type]);
	*pid_ptr = new_pid;
	for (int tmp = PIDTYPE_MAX; --tmp >= 0;)
		if (!hlist_empty(&pid->tasks[tmp]))
			return;
	/* PID 0 (the boot task's group and session) is static and never given back. */
	if (pid == &init_struct_pid)
		return;
	free_pid(pid);
}

void detach_pid(struct task_struct *task, enum pid_type type)
{
	__change_pid(task, type, NULL);
}

void change_pid(struct task_struct *task, enum pid_type type, struct pid *pid)
{
	__change_pid(task, type, pid);
	attach_pid(task, type);
}

void transfer_pid(struct task_struct *old, struct task_struct *_new, enum pid_type type)
{
	if (type == PIDTYPE_PID)
		_new->thread_pid = old->thread_pid;
	/* _new takes old's place in the list; readers under RCU see one or the other. */
	struct hlist_node *from = &old->pid_links[type], *to = &_new->pid_links[type];

	to->next = from->next;
	to->pprev = from->pprev;
	smp_wmb();
	WRITE_ONCE(*to->pprev, to);
	if (to->next)
		to->next->pprev = &to->next;
	from->next = NULL;
	from->pprev = NULL;
}

struct task_struct *pid_task(struct pid *pid, enum pid_type type)
{
	struct hlist_node *first;

	if (!pid)
		return NULL;
	first = READ_ONCE(pid->tasks[type].first);
	if (!first)
		return NULL;
	return (struct task_struct *)((char *)(first - (int)type) - offsetof(struct task_struct, pid_links));
}
EXPORT_SYMBOL(pid_task);

struct task_struct *find_task_by_pid_ns(int nr, struct pid_namespace *ns)
{
	return pid_task(find_pid_ns(nr, ns), PIDTYPE_PID);
}

struct task_struct *find_task_by_vpid(int nr)
{
	return find_task_by_pid_ns(nr, task_active_pid_ns(current));
}

struct task_struct *find_get_task_by_vpid(int nr)
{
	struct task_struct *task;

	rcu_read_lock();
	task = find_task_by_vpid(nr);
	if (task)
		get_task_struct(task);
	rcu_read_unlock();
	return task;
}

struct pid *get_task_pid(struct task_struct *task, enum pid_type type)
{
	struct pid *pid;

	rcu_read_lock();
	pid = get_pid(READ_ONCE(*task_pid_ptr(task, type)));
	rcu_read_unlock();
	return pid;
}
EXPORT_SYMBOL_GPL(get_task_pid);

struct task_struct *get_pid_task(struct pid *pid, enum pid_type type)
{
	struct task_struct *result;

	rcu_read_lock();
	result = pid_task(pid, type);
	if (result)
		get_task_struct(result);
	rcu_read_unlock();
	return result;
}
EXPORT_SYMBOL_GPL(get_pid_task);

struct pid *find_get_pid(int nr)
{
	struct pid *pid;

	rcu_read_lock();
	pid = get_pid(find_vpid(nr));
	rcu_read_unlock();
	return pid;
}
EXPORT_SYMBOL_GPL(find_get_pid);

int pid_nr_ns(struct pid *pid, struct pid_namespace *ns)
{
	if (pid && ns->level <= pid->level) {
		struct upid *upid = &pid->numbers[ns->level];

		if (upid->ns == ns)
			return upid->nr;
	}
	return 0;
}
EXPORT_SYMBOL_GPL(pid_nr_ns);

int pid_vnr(struct pid *pid)
{
	return pid_nr_ns(pid, task_active_pid_ns(current));
}
EXPORT_SYMBOL_GPL(pid_vnr);

int __task_pid_nr_ns(struct task_struct *task, enum pid_type type, struct pid_namespace *ns)
{
	int nr = 0;

	rcu_read_lock();
	if (!ns)
		ns = task_active_pid_ns(current);
	if (ns && READ_ONCE(task->thread_pid)) {
		if (type == PIDTYPE_PID)
			nr = pid_nr_ns(READ_ONCE(task->thread_pid), ns);
		else if (task->signal)
			nr = pid_nr_ns(READ_ONCE(task->signal->pids[type]), ns);
	}
	rcu_read_unlock();
	return nr;
}
EXPORT_SYMBOL(__task_pid_nr_ns);

void __init pid_idr_init(void)
{
	unsigned int cpus = num_possible_cpus();

	pid_max = min(pid_max_max, max(pid_max, (int)(1024 * cpus)));
	pid_max_min = max(pid_max_min, (int)(8 * cpus));
	pr_info("pid_max: default: %u minimum: %u\n", pid_max, pid_max_min);

	idr_init(&init_pid_ns.idr);
	init_pid_ns.pid_cachep = kmem_cache_create("pid", sizeof(struct pid), 0,
						   SLAB_HWCACHE_ALIGN | SLAB_PANIC | SLAB_ACCOUNT, NULL);
	/* The boot task is PID 0 for every type. */
	init_task.thread_pid = &init_struct_pid;
}

} /* extern "C" */
