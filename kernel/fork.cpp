// SPDX-License-Identifier: GPL-2.0
/*
 * Task creation and release. Every task but the boot CPU's idle task is a
 * copy of the current one: copy_process builds the record and its 8 KiB
 * stack, copies or shares what the clone flags name (credentials, files,
 * file-system context, signal handlers and group state, address space,
 * namespaces), gives it a PID and links it into the task list, its thread
 * group and the family tree; _do_fork wakes it and, for vfork, waits until
 * the child lets go of the parent's memory. No partial child is ever
 * visible: every failure unwinds in reverse order.
 */
#include <norva/bug.h>
#include <norva/capability.h>
#include <norva/cgroup.h>
#include <norva/completion.h>
#include <norva/cred.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fdtable.h>
#include <norva/fs_struct.h>
#include <norva/futex.h>
#include <norva/gfp.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/kthread.h>
#include <norva/list.h>
#include <norva/freezer.h>
#include <norva/mm.h>
#include <norva/mman.h>
#include <norva/nsproxy.h>
#include <norva/percpu.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/posix-timers.h>
#include <norva/ptrace.h>
#include <norva/rculist.h>
#include <norva/rwlock.h>
#include <norva/random.h>
#include <norva/sched.h>
#include <norva/sched/cputime.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/sched/task_stack.h>
#include <norva/seccomp.h>
#include <norva/security.h>
#include <norva/signal.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/sysctl.h>
#include <norva/timekeeping.h>
#include <norva/user_namespace.h>
#include <uapi/norva/sched.h>
#include <norva/tty.h>
#include <norva/tty_audit.h>
#include <asm/uaccess.h>

#include "fork_internal.h"

extern "C" {

/* Guards the task list, the family lists and the PID links; written with interrupts off. */
DEFINE_RWLOCK(tasklist_lock);
EXPORT_SYMBOL_GPL(tasklist_lock);

int nr_threads;            /* tasks that exist and have a PID */
int max_threads;           /* limit on nr_threads ("threads-max") */
unsigned long total_forks; /* tasks created since boot */
DEFINE_PER_CPU(unsigned long, process_counts);

int unprivileged_userns_clone;

static struct kmem_cache *task_struct_cachep;
static struct kmem_cache *sighand_cachep;
static struct kmem_cache *signal_cachep;

#define MIN_THREADS 20
#define MAX_THREADS 0x3fffffff /* the futex thread-ID mask */

/* Stacks are two pages, aligned to their size, so thread_info is found from sp. */
#define THREADINFO_GFP (GFP_KERNEL_ACCOUNT | __GFP_ZERO)

/* mm->flags bit: the address space is shared by several processes. */
#define MMF_MULTIPROCESS 27

int nr_processes(void)
{
	unsigned long total = 0;
	int cpu;

	for_each_possible_cpu(cpu)
		total += per_cpu(process_counts, cpu);
	return (int)total;
}

/*
 * Visits top's descendants in tree order, under tasklist_lock read: a
 * visitor result above 0 descends into the child's children, 0 passes
 * over them, below 0 ends the walk.
 */
int walk_process_tree(struct task_struct *top, int (*visitor)(struct task_struct *, void *), void *data)
{
	struct task_struct *leader, *parent, *child;
	struct list_head *pos;

	read_lock(&tasklist_lock);
	leader = parent = top = top->group_leader;
	pos = parent->children.next;
	for (;;) {
		if (pos == &parent->children) {
			/* This thread's children are done: the next thread's, else back up one level. */
			parent = next_thread(parent);
			if (parent != leader) {
				pos = parent->children.next;
				continue;
			}
			if (leader == top)
				break;
			child = leader;
			parent = child->real_parent;
			leader = parent->group_leader;
			pos = child->sibling.next;
			continue;
		}
		child = list_entry(pos, struct task_struct, sibling);
		int res = visitor(child, data);

		if (res < 0)
			break;
		if (res > 0) {
			leader = parent = child;
			pos = child->children.next;
			continue;
		}
		pos = pos->next;
	}
	read_unlock(&tasklist_lock);
	return 0;
}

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
	init_task.signal->rlim[RLIMIT_NPROC].rlim_cur = (unsigned long)max_threads / 2;
	init_task.signal->rlim[RLIMIT_NPROC].rlim_max = (unsigned long)max_threads / 2;
	init_task.signal->rlim[RLIMIT_SIGPENDING] = init_task.signal->rlim[RLIMIT_NPROC];
	for (int i = 0; i < UCOUNT_COUNTS; i++)
		init_user_ns.ucount_max[i] = max_threads / 2;
}

/* "threads-max": a copy of max_threads through the bounded handler; a valid write is taken as it is. */
int sysctl_max_threads(struct ctl_table *table, int write, void __user *buffer, size_t *lenp, loff_t *ppos)
{
	static int threads_min = 1, threads_max = MAX_THREADS;
	struct ctl_table t = *table;
	int threads = max_threads;
	int ret;

	t.data = &threads;
	t.extra1 = &threads_min;
	t.extra2 = &threads_max;
	ret = proc_dointvec_minmax(&t, write, buffer, lenp, ppos);
	if (ret || !write)
		return ret;
	max_threads = threads;
	return 0;
}

void __init proc_caches_init(void)
{
	sighand_cachep = kmem_cache_create("sighand_cache", sizeof(struct sighand_struct), 0,
					   SLAB_HWCACHE_ALIGN | SLAB_PANIC | SLAB_DESTROY_BY_RCU | SLAB_ACCOUNT,
					   sighand_ctor);
	signal_cachep = kmem_cache_create("signal_cache", sizeof(struct signal_struct), 0,
					  SLAB_HWCACHE_ALIGN | SLAB_PANIC | SLAB_ACCOUNT, NULL);
	files_cachep = kmem_cache_create("files_cache", sizeof(struct files_struct), 0,
					 SLAB_HWCACHE_ALIGN | SLAB_PANIC | SLAB_ACCOUNT, NULL);
	fs_cachep = kmem_cache_create("fs_cache", sizeof(struct fs_struct), 0,
				      SLAB_HWCACHE_ALIGN | SLAB_PANIC | SLAB_ACCOUNT, NULL);
	mm_cache_init();
	mmap_init();
	nsproxy_cache_init();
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
	put_seccomp_filter(tsk);
	if (tsk->flags & PF_KTHREAD)
		free_kthread_struct(tsk);
	kmem_cache_free(task_struct_cachep, tsk);
}
EXPORT_SYMBOL(free_task);

void free_sighand(struct sighand_struct *sighand)
{
	kmem_cache_free(sighand_cachep, sighand);
}

struct sighand_struct *alloc_sighand(void)
{
	struct sighand_struct *sig =
		(struct sighand_struct *)kmem_cache_alloc(sighand_cachep, GFP_KERNEL);

	if (sig)
		atomic_set(&sig->count, 1);
	return sig;
}

static void free_signal_struct(struct signal_struct *sig)
{
	/* The OOM killer's pin on a victim group's address space. */
	if (sig->oom_mm)
		mmdrop(sig->oom_mm);
	kmem_cache_free(signal_cachep, sig);
}

static void put_signal_struct(struct signal_struct *sig)
{
	if (atomic_dec_and_test(&sig->sigcnt))
		free_signal_struct(sig);
}

void __put_task_struct(struct task_struct *tsk)
{
	WARN_ON(!tsk->exit_state);
	WARN_ON(atomic_read(&tsk->usage));
	WARN_ON(tsk == current);

	cgroup_free(tsk);
	security_task_free(tsk);
	exit_creds(tsk);
	put_signal_struct(tsk->signal);
	free_task(tsk);
}
EXPORT_SYMBOL_GPL(__put_task_struct);

/* The child's seccomp state from the parent's (siglock held): a reference on the chain. */
static void copy_seccomp(struct task_struct *p) __requires(current->sighand->siglock)
{
	get_seccomp_filter(current);
	p->seccomp = current->seccomp;
	if (task_no_new_privs(current))
		task_set_no_new_privs(p);
	if (p->seccomp.mode != SECCOMP_MODE_DISABLED)
		set_tsk_thread_flag(p, TIF_SECCOMP);
}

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
	/* The filter is taken under the parent's siglock, with the rest of its seccomp state. */
	tsk->seccomp.filter = NULL;
	clear_tsk_need_resched(tsk);
	set_task_stack_end_magic(tsk);
	tsk->stack_canary = get_random_u32();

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

static void __delayed_free_task(struct callback_head *rhp)
{
	free_task(container_of(rhp, struct task_struct, rcu));
}

/* A child that was never linked anywhere: it goes after a grace period. */
static void delayed_free_task(struct task_struct *p)
{
	p->state = ST_DEAD;
	call_rcu(&p->rcu, __delayed_free_task);
}

static int copy_sighand(unsigned long clone_flags, struct task_struct *tsk)
{
	struct sighand_struct *sig;

	if (clone_flags & CLONE_SIGHAND) {
		atomic_inc(&current->sighand->count);
		return 0;
	}
	sig = (struct sighand_struct *)kmem_cache_alloc(sighand_cachep, GFP_KERNEL);
	tsk->sighand = sig;
	if (!sig)
		return -ENOMEM;
	atomic_set(&sig->count, 1);
	spin_lock_irq(&current->sighand->siglock);
	memcpy(sig->action, current->sighand->action, sizeof(sig->action));
	spin_unlock_irq(&current->sighand->siglock);
	return 0;
}

static int copy_signal(unsigned long clone_flags, struct task_struct *tsk)
{
	struct signal_struct *sig;

	if (clone_flags & CLONE_THREAD)
		return 0;
	sig = (struct signal_struct *)kmem_cache_zalloc(signal_cachep, GFP_KERNEL);
	tsk->signal = sig;
	if (!sig)
		return -ENOMEM;
	sig->nr_threads = 1;
	atomic_set(&sig->live, 1);
	atomic_set(&sig->sigcnt, 1);
	/* The group's list holds only tsk, and tsk's link only the list. */
	sig->thread_head.next = sig->thread_head.prev = &tsk->thread_node;
	tsk->thread_node.next = tsk->thread_node.prev = &sig->thread_head;
	init_waitqueue_head(&sig->wait_chldexit);
	sig->curr_target = tsk;
	init_sigpending(&sig->shared_pending);
	INIT_HLIST_HEAD(&sig->multiprocess);
	seqlock_init(&sig->stats_lock);

	task_lock(current->group_leader);
	memcpy(sig->rlim, current->signal->rlim, sizeof(sig->rlim));
	task_unlock(current->group_leader);
	/* The interval and POSIX timers start disarmed; the CPU-time limit is inherited armed. */
	INIT_LIST_HEAD(&sig->posix_timers);
	hrtimer_init(&sig->real_timer, CLOCK_MONOTONIC, HRTIMER_MODE_REL);
	sig->real_timer.function = it_real_fn;
	prev_cputime_init(&sig->prev_cputime);
	posix_cpu_timers_init_group(sig);
	sig->oom_score_adj = current->signal->oom_score_adj;
	tty_audit_fork(sig);
	sig->oom_score_adj_min = current->signal->oom_score_adj_min;
	mutex_init(&sig->cred_guard_mutex);
	return 0;
}

/* The child's address space: none for a kernel thread, shared with CLONE_VM, else a copy. */
static int copy_mm(unsigned long clone_flags, struct task_struct *tsk)
{
	struct mm_struct *mm, *oldmm = current->mm;

	tsk->min_flt = tsk->maj_flt = 0;
	tsk->nvcsw = tsk->nivcsw = 0;
	tsk->mm = NULL;
	tsk->active_mm = NULL;
	/* The copied VMA cache names the parent's mappings: the child starts with none cached. */
	vmacache_flush(tsk);
	if (!oldmm)
		return 0;
	if (clone_flags & CLONE_VM) {
		mmget(oldmm);
		mm = oldmm;
	} else {
		mm = dup_mm(tsk, oldmm);
		if (!mm)
			return -ENOMEM;
	}
	tsk->mm = mm;
	tsk->active_mm = mm;
	return 0;
}

static void rt_mutex_init_task(struct task_struct *p)
{
	raw_spin_lock_init(&p->pi_lock);
	p->pi_waiters = RB_ROOT_CACHED;
	p->pi_top_task = NULL;
	p->pi_blocked_on = NULL;
}

/* Returns the error a fork refused by flag combination gets, or 0. */
static int clone_flags_refused(unsigned long clone_flags)
{
	if ((clone_flags & (CLONE_NEWNS | CLONE_FS)) == (CLONE_NEWNS | CLONE_FS))
		return -EINVAL;
	if ((clone_flags & (CLONE_NEWUSER | CLONE_FS)) == (CLONE_NEWUSER | CLONE_FS))
		return -EINVAL;
	if ((clone_flags & CLONE_NEWUSER) && !unprivileged_userns_clone && !capable(CAP_SYS_ADMIN))
		return -EPERM;
	/* A thread shares the handlers, which need a shared address space. */
	if ((clone_flags & CLONE_THREAD) && !(clone_flags & CLONE_SIGHAND))
		return -EINVAL;
	if ((clone_flags & CLONE_SIGHAND) && !(clone_flags & CLONE_VM))
		return -EINVAL;
	return 0;
}

static void init_child_fields(struct task_struct *p)
{
	p->flags &= ~(PF_SUPERPRIV | PF_WQ_WORKER | PF_IDLE);
	p->flags |= PF_FORKNOEXEC;
	INIT_LIST_HEAD(&p->children);
	INIT_LIST_HEAD(&p->sibling);
	p->vfork_done = NULL;
	p->reclaim_state = NULL;
	p->oom_reaper_list = NULL;
	/* An OOM victim's child is no victim. */
	clear_tsk_thread_flag(p, TIF_MEMDIE);
	spin_lock_init(&p->alloc_lock);
	init_sigpending(&p->pending);
	p->utime = p->stime = p->gtime = 0;
	prev_cputime_init(&p->prev_cputime);
	posix_cpu_timers_init(p);
	/* The parent's cached resident counts are its own address space's. */
	memset(&p->rss_stat, 0, sizeof(p->rss_stat));
	memset(&p->thread, 0, sizeof(p->thread));
	p->pagefault_disabled = 0;
	p->exit_state = 0;
	p->exit_code = 0;
	p->security = NULL;
	p->splice_pipe = NULL;
	cgroup_fork(p);
}

struct task_struct *copy_process(unsigned long clone_flags, unsigned long stack_start,
				 unsigned long stack_size, int *child_tidptr, struct pid *pid,
				 int trace, unsigned long tls, int node)
{
	struct multiprocess_signals delayed;
	struct task_struct *p;
	int retval;

	if ((clone_flags & CLONE_PARENT) && (current->signal->flags & SIGNAL_UNKILLABLE))
		return (struct task_struct *)ERR_PTR(-EINVAL);
	if ((clone_flags & CLONE_THREAD) &&
	    ((clone_flags & (CLONE_NEWUSER | CLONE_NEWPID)) ||
	     current->nsproxy->pid_ns_for_children != task_active_pid_ns(current)))
		return (struct task_struct *)ERR_PTR(-EINVAL);

	/* Group-wide signals sent while the fork runs reach the child too. */
	memset(&delayed.signal, 0, sizeof(delayed.signal));
	INIT_HLIST_NODE(&delayed.node);
	spin_lock_irq(&current->sighand->siglock);
	if (!(clone_flags & CLONE_THREAD))
		hlist_add_head(&delayed.node, &current->signal->multiprocess);
	spin_unlock_irq(&current->sighand->siglock);
	retval = -ERESTARTNOINTR;
	if (signal_pending(current))
		goto fork_out;

	retval = -ENOMEM;
	p = dup_task_struct(current, node);
	if (!p)
		goto fork_out;
	/* Before any failure path: freeing a kernel thread reads set_child_tid. */
	p->set_child_tid = (clone_flags & CLONE_CHILD_SETTID) ? child_tidptr : NULL;
	p->clear_child_tid = (clone_flags & CLONE_CHILD_CLEARTID) ? child_tidptr : NULL;
	/*
	 * The copy took the parent's lock word as it was: another CPU may hold
	 * the parent's pi_lock (waking it) right now.
	 */
	rt_mutex_init_task(p);
	futex_init_task(p);

	retval = -EAGAIN;
	if (atomic_read(&p->real_cred->user->processes) >= (int)task_rlimit(p, RLIMIT_NPROC)) {
		if (p->real_cred->user != &root_user && !capable(CAP_SYS_RESOURCE) && !capable(CAP_SYS_ADMIN))
			goto bad_fork_free;
	}
	current->flags &= ~PF_NPROC_EXCEEDED;

	retval = copy_creds(p, clone_flags);
	if (retval < 0)
		goto bad_fork_free;

	/* Made without tasklist_lock: concurrent forks may pass it together. */
	retval = -EAGAIN;
	if (nr_threads >= max_threads)
		goto bad_fork_cleanup_count;

	init_child_fields(p);

	retval = sched_fork(clone_flags, p);
	if (retval)
		goto bad_fork_cleanup_count;
	retval = security_task_alloc(p, clone_flags);
	if (retval)
		goto bad_fork_cleanup_count;
	retval = copy_files(clone_flags, p);
	if (retval)
		goto bad_fork_cleanup_security;
	retval = copy_fs(clone_flags, p);
	if (retval)
		goto bad_fork_cleanup_files;
	retval = copy_sighand(clone_flags, p);
	if (retval)
		goto bad_fork_cleanup_fs;
	retval = copy_signal(clone_flags, p);
	if (retval)
		goto bad_fork_cleanup_sighand;
	retval = copy_mm(clone_flags, p);
	if (retval)
		goto bad_fork_cleanup_signal;
	retval = copy_namespaces(clone_flags, p);
	if (retval)
		goto bad_fork_cleanup_mm;
	retval = copy_thread(clone_flags, stack_start, stack_size, p);
	if (retval)
		goto bad_fork_cleanup_namespaces;

	if (pid != &init_struct_pid) {
		pid = alloc_pid(p->nsproxy->pid_ns_for_children);
		if (IS_ERR(pid)) {
			retval = (int)PTR_ERR(pid);
			goto bad_fork_cleanup_namespaces;
		}
	}

	/* A new thread on a shared address space starts on its own stack. */
	if ((clone_flags & (CLONE_VM | CLONE_VFORK)) == CLONE_VM) {
		p->sas_ss_sp = 0;
		p->sas_ss_size = 0;
		p->sas_ss_flags = 2;
	}
	clear_tsk_thread_flag(p, TIF_SYSCALL_TRACE);

	p->pid = pid_nr(pid);
	if (clone_flags & CLONE_THREAD) {
		p->group_leader = current->group_leader;
		p->tgid = current->tgid;
	} else {
		p->group_leader = p;
		p->tgid = p->pid;
	}
	p->pdeath_signal = 0;
	INIT_LIST_HEAD(&p->thread_group);
	p->task_works = NULL;

	retval = cgroup_can_fork(p);
	if (retval)
		goto bad_fork_free_pid;
	p->start_time = ktime_get_ns();
	p->real_start_time = ktime_get_boot_ns();

	write_lock_irq(&tasklist_lock);
	if (clone_flags & (CLONE_PARENT | CLONE_THREAD)) {
		p->real_parent = current->real_parent;
		p->parent_exec_id = current->parent_exec_id;
		p->exit_signal = (clone_flags & CLONE_THREAD) ? -1 : current->group_leader->exit_signal;
	} else {
		p->real_parent = current;
		p->parent_exec_id = current->self_exec_id;
		p->exit_signal = (int)(clone_flags & CSIGNAL);
	}
	spin_lock(&current->sighand->siglock);
	copy_seccomp(p);
	/* A thread sharing the address space starts without the parent's restartable sequence. */
	if (clone_flags & CLONE_VM) {
		p->rseq = NULL;
		p->rseq_len = 0;
		p->rseq_sig = 0;
		p->rseq_event_mask = 0;
	}

	retval = -ENOMEM;
	if (!pid_ns_adding(pid->numbers[pid->level].ns))
		goto bad_fork_cancel_cgroup;
	retval = -EINTR;
	if (fatal_signal_pending(current))
		goto bad_fork_cancel_cgroup;

	for (int type = 0; type < PIDTYPE_MAX; type++)
		INIT_HLIST_NODE(&p->pid_links[type]);
	p->thread_pid = pid;
	if (likely(p->pid)) {
		ptrace_init_task(p, (clone_flags & CLONE_PTRACE) || trace);

		if (thread_group_leader(p)) {
			struct signal_struct *sig = p->signal;

			sig->pids[PIDTYPE_TGID] = pid;
			sig->pids[PIDTYPE_PGID] = current->signal->pids[PIDTYPE_PGID];
			sig->pids[PIDTYPE_SID] = current->signal->pids[PIDTYPE_SID];
			if (is_child_reaper(pid)) {
				pid->numbers[pid->level].ns->child_reaper = p;
				sig->flags |= SIGNAL_UNKILLABLE;
			}
			sigorsets(&sig->shared_pending.signal, &sig->shared_pending.signal, &delayed.signal);
			sig->leader = 0;
			/* The new process shares its parent's controlling terminal. */
			sig->tty = tty_kref_get(current->signal->tty);
			sig->has_child_subreaper =
				p->real_parent->signal->has_child_subreaper || p->real_parent->signal->is_child_subreaper;
			list_add_tail(&p->sibling, &p->real_parent->children);
			list_add_tail_rcu(&p->tasks, &init_task.tasks);
			attach_pid(p, PIDTYPE_TGID);
			attach_pid(p, PIDTYPE_PGID);
			attach_pid(p, PIDTYPE_SID);
			__this_cpu_inc(process_counts);
		} else {
			current->signal->nr_threads++;
			atomic_inc(&current->signal->live);
			atomic_inc(&current->signal->sigcnt);
			list_add_tail_rcu(&p->thread_group, &p->group_leader->thread_group);
			list_add_tail_rcu(&p->thread_node, &p->signal->thread_head);
		}
		attach_pid(p, PIDTYPE_PID);
		nr_threads++;
	}
	total_forks++;
	hlist_del_init(&delayed.node);
	spin_unlock(&current->sighand->siglock);
	write_unlock_irq(&tasklist_lock);

	cgroup_post_fork(p);

	if (p->mm && (clone_flags & (CLONE_VM | CLONE_THREAD | CLONE_VFORK)) == CLONE_VM)
		__atomic_fetch_or(&p->mm->flags, 1UL << MMF_MULTIPROCESS, __ATOMIC_SEQ_CST);
	return p;

bad_fork_cancel_cgroup:
	spin_unlock(&current->sighand->siglock);
	write_unlock_irq(&tasklist_lock);
	cgroup_cancel_fork(p);
bad_fork_free_pid:
	if (pid != &init_struct_pid)
		free_pid(pid);
bad_fork_cleanup_namespaces:
	exit_task_namespaces(p);
bad_fork_cleanup_mm:
	if (p->mm) {
		mm_clear_owner(p->mm, p);
		mmput(p->mm);
	}
bad_fork_cleanup_signal:
	if (!(clone_flags & CLONE_THREAD))
		free_signal_struct(p->signal);
bad_fork_cleanup_sighand:
	__cleanup_sighand(p->sighand);
bad_fork_cleanup_fs:
	exit_fs(p);
bad_fork_cleanup_files:
	exit_files(p);
bad_fork_cleanup_security:
	security_task_free(p);
bad_fork_cleanup_count:
	atomic_dec(&p->cred->user->processes);
	exit_creds(p);
bad_fork_free:
	delayed_free_task(p);
fork_out:
	spin_lock_irq(&current->sighand->siglock);
	hlist_del_init(&delayed.node);
	spin_unlock_irq(&current->sighand->siglock);
	return (struct task_struct *)ERR_PTR(retval);
}

/* Waits killably until the vfork child lets go of the memory; 0, or -EINTR when killed. */
static int wait_for_vfork_done(struct task_struct *child, struct completion *vfork)
{
	int killed = wait_for_completion_killable(vfork);

	if (killed) {
		task_lock(child);
		child->vfork_done = NULL;
		task_unlock(child);
	}
	put_task_struct(child);
	return killed;
}

long _do_fork(unsigned long clone_flags, unsigned long stack_start, unsigned long stack_size,
	      int *parent_tidptr, int *child_tidptr, unsigned long tls)
{
	struct completion vfork;
	struct task_struct *p;
	struct pid *pid;
	long nr;
	int refused = clone_flags_refused(clone_flags);

	if (refused)
		return refused;

	int trace = 0;

	/* The event a tracer asked to see for this kind of creation. */
	if (!(clone_flags & CLONE_UNTRACED)) {
		if (clone_flags & CLONE_VFORK)
			trace = PTRACE_EVENT_VFORK;
		else if ((clone_flags & CSIGNAL) != SIGCHLD)
			trace = PTRACE_EVENT_CLONE;
		else
			trace = PTRACE_EVENT_FORK;
		if (likely(!ptrace_event_enabled(current, trace)))
			trace = 0;
	}

	p = copy_process(clone_flags, stack_start, stack_size, child_tidptr, NULL, trace, tls, NUMA_NO_NODE);
	if (IS_ERR(p))
		return PTR_ERR(p);

	pid = get_task_pid(p, PIDTYPE_PID);
	nr = pid_vnr(pid);
	if (clone_flags & CLONE_PARENT_SETTID) {
		int tid = (int)nr;

		/* A faulting store is ignored. */
		(void)copy_to_user(parent_tidptr, &tid, sizeof(tid));
	}
	if (clone_flags & CLONE_VFORK) {
		p->vfork_done = &vfork;
		init_completion(&vfork);
		get_task_struct(p);
	}
	wake_up_new_task(p);
	if (unlikely(trace))
		ptrace_event_pid(trace, pid);
	if (clone_flags & CLONE_VFORK) {
		if (!wait_for_vfork_done(p, &vfork))
			ptrace_event_pid(PTRACE_EVENT_VFORK_DONE, pid);
	}
	put_pid(pid);
	return nr;
}

long do_fork(unsigned long clone_flags, unsigned long stack_start, unsigned long stack_size,
	     int __user *parent_tidptr, int __user *child_tidptr)
{
	return _do_fork(clone_flags, stack_start, stack_size, parent_tidptr, child_tidptr, 0);
}

/*
 * A secondary CPU's idle task: a copy of the caller with PID 0 and no
 * place in the task list, made ready to run on cpu.
 */
struct task_struct *fork_idle(int cpu)
{
	struct task_struct *task = copy_process(CLONE_VM, 0, 0, NULL, &init_struct_pid, 0, 0,
						NUMA_NO_NODE);

	if (!IS_ERR(task)) {
		for (int type = 0; type < PIDTYPE_MAX; type++)
			INIT_HLIST_NODE(&task->pid_links[type]);
		task->thread_pid = &init_struct_pid;
		init_idle(task, cpu);
	}
	return task;
}

/* Creates a kernel thread running fn(arg); returns its PID or a negative error. */
pid_t kernel_thread(int (*fn)(void *), void *arg, unsigned long flags)
{
	return (pid_t)_do_fork(flags | CLONE_VM | CLONE_UNTRACED, (unsigned long)fn, (unsigned long)arg,
			       NULL, NULL, 0);
}

long sys_fork(void)
{
	return _do_fork(SIGCHLD, 0, 0, NULL, NULL, 0);
}

long sys_vfork(void)
{
	return _do_fork(CLONE_VFORK | CLONE_VM | SIGCHLD, 0, 0, NULL, NULL, 0);
}

/* This architecture passes tls before child_tid. */
long sys_clone(unsigned long clone_flags, unsigned long newsp, int __user *parent_tidptr, unsigned long tls,
	       int __user *child_tidptr)
{
	return _do_fork(clone_flags, newsp, 0, parent_tidptr, child_tidptr, tls);
}

long sys_set_tid_address(int __user *tidptr)
{
	current->clear_child_tid = tidptr;
	return task_pid_vnr(current);
}

} /* extern "C" */
