// SPDX-License-Identifier: GPL-2.0
/*
 * Task creation and release. Every task but the boot CPU's idle task is a
 * copy of the current one: copy_process builds the record and its 8 KiB
 * stack, lets the scheduler and the processor code set it up, gives it a
 * PID and links it into the task list and the family tree; _do_fork wakes
 * it. Only kernel threads can be made so far: there are no address spaces,
 * file tables, signal records or namespaces to copy or share, so the clone
 * flags that would need them are refused with -ENOSYS.
 */
#include <norva/bug.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/gfp.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/kthread.h>
#include <norva/list.h>
#include <norva/mm.h>
#include <norva/mman.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/rculist.h>
#include <norva/rwlock.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/signal.h>
#include <norva/sched/task_stack.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/sched/task.h>
#include <uapi/norva/sched.h>

extern "C" {

/* Guards the task list, the family lists and the PID links; written with interrupts off. */
DEFINE_RWLOCK(tasklist_lock);
EXPORT_SYMBOL_GPL(tasklist_lock);

int nr_threads;           /* tasks that exist and have a PID */
int max_threads;          /* limit on nr_threads ("threads-max") */
unsigned long total_forks; /* tasks created since boot */

static struct kmem_cache *task_struct_cachep;

#define MIN_THREADS 20
#define MAX_THREADS 0x3fffffff /* the futex thread-ID mask */

/* Stacks are two pages, aligned to their size, so thread_info is found from sp. */
#define THREADINFO_GFP (GFP_KERNEL_ACCOUNT | __GFP_ZERO)

/* Clone flags a kernel thread may carry: what it shares it has none of. */
#define KTHREAD_CLONE_FLAGS \
	(CSIGNAL | CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_PARENT | CLONE_UNTRACED | CLONE_IO)

static unsigned long *alloc_thread_stack_node(struct task_struct *tsk, int node)
{
	return (unsigned long *)__get_free_pages(THREADINFO_GFP, THREAD_SIZE_ORDER);
}

static void free_thread_stack(struct task_struct *tsk)
{
	free_pages((unsigned long)tsk->stack, THREAD_SIZE_ORDER);
	tsk->stack = NULL;
}

/* One eighth of memory in stacks at most: totalram pages x 4096 / 65536. */
static void set_max_threads(unsigned int max_threads_suggested)
{
	u64 threads = (u64)totalram_pages * PAGE_SIZE / (8 * THREAD_SIZE);

	if (threads > max_threads_suggested)
		threads = max_threads_suggested;
	max_threads = (int)clamp_t(u64, threads, MIN_THREADS, MAX_THREADS);
}

void __init fork_init(void)
{
	task_struct_cachep = kmem_cache_create("task_struct", sizeof(struct task_struct), 64,
					       SLAB_PANIC | SLAB_ACCOUNT, NULL);
	set_max_threads(MAX_THREADS);
	/* The resource limits and user counts derived from max_threads join with credentials. */
}

/*
 * The caches of the per-process records (signal handlers, files, file-system
 * context, address spaces) come with those subsystems; what exists now is the
 * address-space accounting.
 */
void __init proc_caches_init(void)
{
	mmap_init();
}

int arch_dup_task_struct(struct task_struct *dst, struct task_struct *src)
{
	*dst = *src;
	return 0;
}

void free_task(struct task_struct *tsk)
{
	/* A task not yet dead may still run on its stack: that stays. */
	if (!WARN_ON(tsk->state != ST_DEAD))
		free_thread_stack(tsk);
	if (tsk->flags & PF_KTHREAD)
		free_kthread_struct(tsk);
	kmem_cache_free(task_struct_cachep, tsk);
}
EXPORT_SYMBOL(free_task);

void __put_task_struct(struct task_struct *tsk)
{
	WARN_ON(!tsk->exit_state);
	WARN_ON(atomic_read(&tsk->usage));
	WARN_ON(tsk == current);
	/* Credentials, the signal record and the security blob join with their code. */
	free_task(tsk);
}
EXPORT_SYMBOL_GPL(__put_task_struct);

static struct task_struct *dup_task_struct(struct task_struct *orig, int node)
{
	struct task_struct *tsk;
	unsigned long *stack;

	if (node == NUMA_NO_NODE)
		node = tsk_fork_get_node(orig);
	tsk = (struct task_struct *)kmem_cache_alloc(task_struct_cachep, GFP_KERNEL);
	if (!tsk)
		return NULL;
	stack = alloc_thread_stack_node(tsk, node);
	if (!stack)
		goto free_tsk;
	if (arch_dup_task_struct(tsk, orig))
		goto free_stack;
	tsk->stack = stack;

	*task_thread_info(tsk) = *task_thread_info(orig);
	task_thread_info(tsk)->task = tsk;
	clear_tsk_need_resched(tsk);
	set_task_stack_end_magic(tsk);

	/* One reference for the creator, one released when the task is reaped. */
	atomic_set(&tsk->usage, 2);
	tsk->wake_q.next = NULL;
	return tsk;

free_stack:
	free_pages((unsigned long)stack, THREAD_SIZE_ORDER);
free_tsk:
	kmem_cache_free(task_struct_cachep, tsk);
	return NULL;
}

/* A child that was never linked anywhere: nobody can hold it, so it goes at once. */
static void free_unlinked_task(struct task_struct *p)
{
	p->state = ST_DEAD;
	free_task(p);
}

struct task_struct *copy_process(unsigned long clone_flags, unsigned long stack_start,
				 unsigned long stack_size, int *child_tidptr, struct pid *pid,
				 int trace, unsigned long tls, int node)
{
	struct task_struct *p;
	int retval;

	if ((clone_flags & CLONE_THREAD) && (clone_flags & (CLONE_NEWUSER | CLONE_NEWPID)))
		return (struct task_struct *)ERR_PTR(-EINVAL);
	/* Address spaces, signal records and namespaces are not built. */
	if (!(current->flags & PF_KTHREAD) || (clone_flags & ~KTHREAD_CLONE_FLAGS))
		return (struct task_struct *)ERR_PTR(-ENOSYS);

	p = dup_task_struct(current, node);
	if (!p)
		return (struct task_struct *)ERR_PTR(-ENOMEM);
	/* Before any failure path: freeing a kernel thread reads set_child_tid. */
	p->set_child_tid = (clone_flags & CLONE_CHILD_SETTID) ? child_tidptr : NULL;
	p->clear_child_tid = (clone_flags & CLONE_CHILD_CLEARTID) ? child_tidptr : NULL;
	/*
	 * The copy took the parent's lock word as it was: another CPU may hold
	 * the parent's pi_lock (waking it) right now.
	 */
	raw_spin_lock_init(&p->pi_lock);

	retval = -EAGAIN;
	if (nr_threads >= max_threads)
		goto bad_fork_free;

	p->flags &= ~(PF_SUPERPRIV | PF_WQ_WORKER | PF_IDLE);
	p->flags |= PF_FORKNOEXEC;
	INIT_LIST_HEAD(&p->children);
	INIT_LIST_HEAD(&p->sibling);
	p->vfork_done = NULL;
	init_sigpending(&p->pending);
	memset(&p->thread, 0, sizeof(p->thread));
	p->pagefault_disabled = 0;
	p->exit_state = 0;
	p->exit_code = 0;

	retval = sched_fork(clone_flags, p);
	if (retval)
		goto bad_fork_free;

	/* A kernel thread has no address space of its own. */
	p->nvcsw = p->nivcsw = 0;
	p->mm = NULL;
	p->active_mm = NULL;

	retval = copy_thread(clone_flags, stack_start, stack_size, p);
	if (retval)
		goto bad_fork_free;

	if (pid != &init_struct_pid) {
		pid = alloc_pid(&init_pid_ns);
		if (IS_ERR(pid)) {
			retval = (int)PTR_ERR(pid);
			goto bad_fork_free;
		}
	}

	p->pid = pid_nr(pid);
	p->tgid = p->pid;
	INIT_LIST_HEAD(&p->tasks);

	write_lock_irq(&tasklist_lock);
	if (clone_flags & CLONE_PARENT) {
		p->real_parent = current->real_parent;
		p->exit_signal = current->exit_signal;
	} else {
		p->real_parent = current;
		p->exit_signal = (int)(clone_flags & CSIGNAL);
	}

	retval = -ENOMEM;
	if (!pid_ns_adding(pid->numbers[pid->level].ns))
		goto bad_fork_cancel;
	retval = -EINTR;
	if (fatal_signal_pending(current))
		goto bad_fork_cancel;

	for (int type = 0; type < PIDTYPE_MAX; type++)
		INIT_HLIST_NODE(&p->pid_links[type]);
	p->thread_pid = pid;
	if (likely(p->pid)) {
		if (is_child_reaper(pid))
			pid->numbers[pid->level].ns->child_reaper = p;
		list_add_tail(&p->sibling, &p->real_parent->children);
		list_add_tail_rcu(&p->tasks, &init_task.tasks);
		attach_pid(p, PIDTYPE_PID);
		nr_threads++;
	}
	total_forks++;
	write_unlock_irq(&tasklist_lock);
	return p;

bad_fork_cancel:
	write_unlock_irq(&tasklist_lock);
	if (pid != &init_struct_pid)
		free_pid(pid);
bad_fork_free:
	free_unlinked_task(p);
	return (struct task_struct *)ERR_PTR(retval);
}

long _do_fork(unsigned long clone_flags, unsigned long stack_start, unsigned long stack_size,
	      int *parent_tidptr, int *child_tidptr, unsigned long tls)
{
	struct task_struct *p;
	struct pid *pid;
	long nr;

	if ((clone_flags & (CLONE_NEWNS | CLONE_FS)) == (CLONE_NEWNS | CLONE_FS))
		return -EINVAL;
	if ((clone_flags & (CLONE_NEWUSER | CLONE_FS)) == (CLONE_NEWUSER | CLONE_FS))
		return -EINVAL;
	if ((clone_flags & CLONE_THREAD) && !(clone_flags & CLONE_SIGHAND))
		return -EINVAL;
	if ((clone_flags & CLONE_SIGHAND) && !(clone_flags & CLONE_VM))
		return -EINVAL;

	/* No tracer exists, so no trace event is chosen. */
	p = copy_process(clone_flags, stack_start, stack_size, child_tidptr, NULL, 0, tls, NUMA_NO_NODE);
	if (IS_ERR(p))
		return PTR_ERR(p);

	pid = get_task_pid(p, PIDTYPE_PID);
	nr = pid_vnr(pid);
	wake_up_new_task(p);
	put_pid(pid);
	return nr;
}

/* Creates a kernel thread running fn(arg); returns its PID or a negative error. */
pid_t kernel_thread(int (*fn)(void *), void *arg, unsigned long flags)
{
	return (pid_t)_do_fork(flags | CLONE_VM | CLONE_UNTRACED, (unsigned long)fn, (unsigned long)arg,
			       NULL, NULL, 0);
}

} /* extern "C" */
