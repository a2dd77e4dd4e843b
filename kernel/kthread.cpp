// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel threads. A requester queues a creation request, wakes kthreadd
 * and waits; kthreadd forks the thread (so every kernel thread is its
 * child and inherits its context, not the requester's); the new thread
 * reports back and sleeps until its creator wakes it. Each thread has a
 * small record, reached through set_child_tid, with its stop and park
 * bits, its argument and the completion that its exit completes.
 */
#include <norva/bitops.h>
#include <norva/bug.h>
#include <norva/completion.h>
#include <norva/cpumask.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/freezer.h>
#include <norva/kernel.h>
#include <norva/kthread.h>
#include <norva/list.h>
#include <norva/sched.h>
#include <norva/sched/rt.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/sprintf.h>
#include <norva/stdarg.h>
#include <norva/string.h>
#include <uapi/norva/sched.h>


/* Bits of kthread.flags. */
enum KTHREAD_BITS {
	KTHREAD_IS_PER_CPU = 0,
	KTHREAD_SHOULD_STOP,
	KTHREAD_SHOULD_PARK,
};

struct kthread {
	unsigned long flags;
	unsigned int cpu;        /* re-bound to when unparked (per-CPU threads) */
	void *data;
	struct completion parked;
	struct completion exited; /* the task's vfork_done */
};

struct kthread_create_info {
	int (*threadfn)(void *data);
	void *data;
	int node;
	struct task_struct *result;
	/* The requester's completion; exchanged with NULL by whoever gives up. */
	struct completion *done;
	struct list_head list;
};

extern "C" {

static DEFINE_SPINLOCK(kthread_create_lock);
static struct list_head kthread_create_list __guarded_by(kthread_create_lock) = LIST_HEAD_INIT(kthread_create_list);
struct task_struct *kthreadd_task;

static struct kthread *to_kthread(struct task_struct *k)
{
	WARN_ON(!(k->flags & PF_KTHREAD));
	return (struct kthread *)k->set_child_tid;
}

void free_kthread_struct(struct task_struct *k)
{
	/* NULL when the record's allocation failed at the thread's start. */
	kfree(to_kthread(k));
	k->set_child_tid = NULL;
}

int tsk_fork_get_node(struct task_struct *tsk)
{
	return NUMA_NO_NODE;
}

/*
 * Threads made by kernel_thread (process 1, kthreadd) carry no record: they
 * are never asked to stop or park.
 */
bool kthread_should_stop(void)
{
	struct kthread *self = to_kthread(current);

	return self && test_bit(KTHREAD_SHOULD_STOP, &self->flags);
}
EXPORT_SYMBOL(kthread_should_stop);

bool kthread_should_park(void)
{
	struct kthread *self = to_kthread(current);

	return self && test_bit(KTHREAD_SHOULD_PARK, &self->flags);
}
EXPORT_SYMBOL_GPL(kthread_should_park);

bool kthread_freezable_should_stop(bool *was_frozen)
{
	bool frozen = false;

	if (unlikely(freezing(current)))
		frozen = __refrigerator(true);
	if (was_frozen)
		*was_frozen = frozen;
	return kthread_should_stop();
}
EXPORT_SYMBOL_GPL(kthread_freezable_should_stop);

void *kthread_data(struct task_struct *task)
{
	return to_kthread(task)->data;
}

static void __kthread_parkme(struct kthread *self)
{
	for (;;) {
		unsigned long flags;

		/* Under pi_lock, so that an unpark sees the parked state or the cleared bit. */
		raw_spin_lock_irqsave(&current->pi_lock, flags);
		current->state = ST_PARKED;
		raw_spin_unlock_irqrestore(&current->pi_lock, flags);
		if (!test_bit(KTHREAD_SHOULD_PARK, &self->flags))
			break;
		complete(&self->parked);
		schedule();
	}
	__set_current_state(TASK_RUNNING);
}

void kthread_parkme(void)
{
	__kthread_parkme(to_kthread(current));
}
EXPORT_SYMBOL_GPL(kthread_parkme);

/* The first function of every kernel thread. */
static int kthread(void *_create)
{
	struct kthread_create_info *create = (struct kthread_create_info *)_create;
	int (*threadfn)(void *data) = create->threadfn;
	void *data = create->data;
	struct completion *done;
	struct kthread *self;
	int ret;

	self = (struct kthread *)kzalloc(sizeof(*self), GFP_KERNEL);
	current->set_child_tid = (int *)self;

	done = xchg(&create->done, (struct completion *)NULL);
	if (!done) {
		/* The requester was killed and gave up. */
		kfree(create);
		do_exit(-EINTR);
	}
	if (!self) {
		create->result = (struct task_struct *)ERR_PTR(-ENOMEM);
		complete(done);
		do_exit(-ENOMEM);
	}
	self->data = data;
	init_completion(&self->exited);
	init_completion(&self->parked);
	current->vfork_done = &self->exited;

	/* Report back and sleep until the creator wakes the thread. */
	__set_current_state(TASK_UNINTERRUPTIBLE);
	create->result = current;
	complete(done);
	schedule();

	ret = -EINTR;
	if (!test_bit(KTHREAD_SHOULD_STOP, &self->flags)) {
		__kthread_parkme(self);
		ret = threadfn(data);
	}
	do_exit(ret);
}

static void create_kthread(struct kthread_create_info *create)
{
	int pid = kernel_thread(kthread, create, CLONE_FS | CLONE_FILES | SIGCHLD);

	if (pid < 0) {
		struct completion *done = xchg(&create->done, (struct completion *)NULL);

		if (!done) {
			kfree(create);
			return;
		}
		create->result = (struct task_struct *)ERR_PTR(pid);
		complete(done);
	}
}

static struct task_struct *__kthread_create_on_node(int (*threadfn)(void *data), void *data, int node,
						    const char *namefmt, va_list args)
{
	DECLARE_COMPLETION(done);
	struct kthread_create_info *create;
	struct task_struct *task;

	/* Before rest_init has started kthreadd nobody serves a request. */
	if (!READ_ONCE(kthreadd_task))
		return (struct task_struct *)ERR_PTR(-EAGAIN);
	create = (struct kthread_create_info *)kmalloc(sizeof(*create), GFP_KERNEL);
	if (!create)
		return (struct task_struct *)ERR_PTR(-ENOMEM);
	create->threadfn = threadfn;
	create->data = data;
	create->node = node;
	create->done = &done;

	spin_lock(&kthread_create_lock);
	list_add_tail(&create->list, &kthread_create_list);
	spin_unlock(&kthread_create_lock);
	wake_up_process(kthreadd_task);

	if (unlikely(wait_for_completion_killable(&done))) {
		/* Killed: if kthreadd or the thread still holds the request, it frees it. */
		if (xchg(&create->done, (struct completion *)NULL))
			return (struct task_struct *)ERR_PTR(-EINTR);
		/* Someone is about to complete it. */
		wait_for_completion(&done);
	}
	task = create->result;
	if (!IS_ERR(task)) {
		char name[TASK_COMM_LEN];

		vsnprintf(name, sizeof(name), namefmt, args);
		strscpy(task->comm, name, sizeof(task->comm));
		static const struct sched_param param = { .sched_priority = 0 };

		/* The normal policy and every CPU, whatever kthreadd's are now. */
		sched_setscheduler_nocheck(task, POLICY_NORMAL, &param);
		set_cpus_allowed_ptr(task, cpu_possible_mask);
	}
	kfree(create);
	return task;
}

struct task_struct *kthread_create_on_node(int (*threadfn)(void *data), void *data, int node,
					   const char *namefmt, ...)
{
	struct task_struct *task;
	va_list args;

	va_start(args, namefmt);
	task = __kthread_create_on_node(threadfn, data, node, namefmt, args);
	va_end(args);
	return task;
}
EXPORT_SYMBOL(kthread_create_on_node);

static void __kthread_bind_mask(struct task_struct *p, const struct cpumask *mask, long state)
{
	unsigned long flags;

	if (!wait_task_inactive(p, state)) {
		WARN_ON(1);
		return;
	}
	/* Off every CPU and queue: the mask can be set directly. */
	raw_spin_lock_irqsave(&p->pi_lock, flags);
	set_cpus_allowed_common(p, mask);
	p->flags |= PF_NO_SETAFFINITY;
	raw_spin_unlock_irqrestore(&p->pi_lock, flags);
}

void kthread_bind_mask(struct task_struct *p, const struct cpumask *mask)
{
	__kthread_bind_mask(p, mask, TASK_UNINTERRUPTIBLE);
}

void kthread_bind(struct task_struct *p, unsigned int cpu)
{
	__kthread_bind_mask(p, cpumask_of(cpu), TASK_UNINTERRUPTIBLE);
}
EXPORT_SYMBOL(kthread_bind);

struct task_struct *kthread_create_on_cpu(int (*threadfn)(void *data), void *data, unsigned int cpu,
					  const char *namefmt)
{
	struct task_struct *p;

	p = kthread_create_on_node(threadfn, data, NUMA_NO_NODE, namefmt, cpu);
	if (IS_ERR(p))
		return p;
	kthread_bind(p, cpu);
	to_kthread(p)->cpu = cpu;
	return p;
}

void kthread_set_per_cpu(struct task_struct *k, int cpu)
{
	struct kthread *kthread = to_kthread(k);

	if (!kthread)
		return;
	WARN_ON_ONCE(!(k->flags & PF_NO_SETAFFINITY));
	if (cpu < 0) {
		clear_bit(KTHREAD_IS_PER_CPU, &kthread->flags);
		return;
	}
	kthread->cpu = (unsigned int)cpu;
	set_bit(KTHREAD_IS_PER_CPU, &kthread->flags);
}

bool kthread_is_per_cpu(struct task_struct *k)
{
	struct kthread *kthread = to_kthread(k);

	return kthread && test_bit(KTHREAD_IS_PER_CPU, &kthread->flags);
}

void kthread_unpark(struct task_struct *k)
{
	struct kthread *kthread = to_kthread(k);

	/*
	 * Only a thread asked to park is (or is about to be) parked; any other
	 * may be running, so there is nothing to re-bind or wake.
	 */
	if (!test_bit(KTHREAD_SHOULD_PARK, &kthread->flags))
		return;
	/* A per-CPU thread goes back to its CPU, which may have been offline. */
	if (test_bit(KTHREAD_IS_PER_CPU, &kthread->flags))
		__kthread_bind_mask(k, cpumask_of(kthread->cpu), ST_PARKED);
	clear_bit(KTHREAD_SHOULD_PARK, &kthread->flags);
	wake_up_state(k, ST_PARKED);
}
EXPORT_SYMBOL_GPL(kthread_unpark);

int kthread_park(struct task_struct *k)
{
	struct kthread *kthread = to_kthread(k);

	if (WARN_ON(k->flags & PF_EXITING))
		return -ENOSYS;
	if (WARN_ON_ONCE(test_bit(KTHREAD_SHOULD_PARK, &kthread->flags)))
		return -EBUSY;
	set_bit(KTHREAD_SHOULD_PARK, &kthread->flags);
	if (k != current) {
		wake_up_process(k);
		wait_for_completion(&kthread->parked);
		/* It completed parked just before its last schedule(): wait until it is off the CPU. */
		WARN_ON_ONCE(!wait_task_inactive(k, ST_PARKED));
	}
	return 0;
}
EXPORT_SYMBOL_GPL(kthread_park);

int kthread_stop(struct task_struct *k)
{
	struct kthread *kthread;
	int ret;

	get_task_struct(k);
	kthread = to_kthread(k);
	set_bit(KTHREAD_SHOULD_STOP, &kthread->flags);
	kthread_unpark(k);
	wake_up_process(k);
	wait_for_completion(&kthread->exited);
	ret = k->exit_code;
	put_task_struct(k);
	return ret;
}
EXPORT_SYMBOL(kthread_stop);

int kthreadd(void *unused)
{
	struct task_struct *tsk = current;

	strscpy(tsk->comm, "kthreadd", sizeof(tsk->comm));
	/*
	 * Every signal ignored, so the threads it forks (which copy its
	 * handlers) are reaped as soon as they exit. Every CPU is allowed,
	 * not the boot CPU's mask it was forked with.
	 */
	ignore_signals(tsk);
	set_cpus_allowed_ptr(tsk, cpu_possible_mask);
	tsk->flags |= PF_NOFREEZE;

	for (;;) {
		set_current_state(TASK_INTERRUPTIBLE);
		spin_lock(&kthread_create_lock);
		bool empty = list_empty(&kthread_create_list);
		spin_unlock(&kthread_create_lock);
		if (empty)
			schedule();
		__set_current_state(TASK_RUNNING);

		spin_lock(&kthread_create_lock);
		while (!list_empty(&kthread_create_list)) {
			struct kthread_create_info *create =
				list_first_entry(&kthread_create_list, struct kthread_create_info, list);

			list_del_init(&create->list);
			spin_unlock(&kthread_create_lock);
			create_kthread(create);
			spin_lock(&kthread_create_lock);
		}
		spin_unlock(&kthread_create_lock);
	}
	return 0;
}

} /* extern "C" */
