// SPDX-License-Identifier: GPL-2.0
/*
 * Secure computing. Strict mode allows read, write, exit and rt_sigreturn
 * only. Filter mode runs a chain of classic BPF programs, newest first, on
 * a seccomp_data record of each system call; the result whose action is
 * lowest as a signed value wins (the newer on ties) and says whether the
 * call runs, fails with an error, traps with SIGSYS or ends the thread or
 * the process. Filters are immutable and shared: a task holds its newest,
 * each filter its predecessor.
 */
#include <norva/capability.h>
#include <norva/coredump.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/filter.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/mutex.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/seccomp.h>
#include <norva/signal.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/sysctl.h>
#include <asm/ptrace.h>
#include <asm/switch_to.h>
#include <asm/uaccess.h>

/* One filter of a chain: immutable once attached. */
struct seccomp_filter {
	atomic_t usage; /* tasks holding it as their newest, and newer filters */
	bool log;       /* attached with SECCOMP_FILTER_FLAG_LOG */
	struct seccomp_filter *prev;
	struct bpf_prog *prog;
};

namespace {

/* The system-call numbers strict mode allows. */
constexpr int mode1_syscalls[] = {3, 4, 1, 173}; /* read, write, exit, rt_sigreturn */

/* Actions written to the audit log (SECCOMP_LOG_*). */
#define SECCOMP_LOG_KILL_PROCESS (1 << 0)
#define SECCOMP_LOG_KILL_THREAD (1 << 1)
#define SECCOMP_LOG_TRAP (1 << 2)
#define SECCOMP_LOG_ERRNO (1 << 3)
#define SECCOMP_LOG_TRACE (1 << 4)
#define SECCOMP_LOG_LOG (1 << 5)
#define SECCOMP_LOG_ALLOW (1 << 6)

u32 seccomp_actions_logged = SECCOMP_LOG_KILL_PROCESS | SECCOMP_LOG_KILL_THREAD | SECCOMP_LOG_TRAP |
			     SECCOMP_LOG_ERRNO | SECCOMP_LOG_TRACE | SECCOMP_LOG_LOG;

/* The record of one system call, from the frame saved at entry. */
void populate_seccomp_data(struct seccomp_data *sd)
{
	struct pt_regs *regs = task_pt_regs(current);

	sd->nr = (int)current_thread_info()->syscall;
	sd->arch = AUDIT_ARCH_ARM;
	sd->args[0] = (u32)regs->ARM_ORIG_r0;
	for (int i = 1; i < 6; i++)
		sd->args[i] = (u32)regs->uregs[i];
	sd->instruction_pointer = (u32)instruction_pointer(regs);
}

/*
 * The filter's own check after the classic one: context loads only at
 * word offsets inside seccomp_data, which become loads from the record;
 * the length loads become constants; no packet loads, no remainder.
 */
int seccomp_check_filter(struct sock_filter *filter, unsigned int flen)
{
	for (unsigned int pc = 0; pc < flen; pc++) {
		struct sock_filter *f = &filter[pc];

		switch (f->code) {
		case BPF_LD | BPF_W | BPF_ABS:
			if (f->k >= sizeof(struct seccomp_data) || f->k & 3)
				return -EINVAL;
			f->code = BPF_LDX_W_ABS;
			continue;
		case BPF_LD | BPF_W | BPF_LEN:
			f->code = BPF_LD | BPF_IMM;
			f->k = sizeof(struct seccomp_data);
			continue;
		case BPF_LDX | BPF_W | BPF_LEN:
			f->code = BPF_LDX | BPF_IMM;
			f->k = sizeof(struct seccomp_data);
			continue;
		case BPF_RET | BPF_K:
		case BPF_RET | BPF_A:
		case BPF_ALU | BPF_ADD | BPF_K:
		case BPF_ALU | BPF_ADD | BPF_X:
		case BPF_ALU | BPF_SUB | BPF_K:
		case BPF_ALU | BPF_SUB | BPF_X:
		case BPF_ALU | BPF_MUL | BPF_K:
		case BPF_ALU | BPF_MUL | BPF_X:
		case BPF_ALU | BPF_DIV | BPF_K:
		case BPF_ALU | BPF_DIV | BPF_X:
		case BPF_ALU | BPF_AND | BPF_K:
		case BPF_ALU | BPF_AND | BPF_X:
		case BPF_ALU | BPF_OR | BPF_K:
		case BPF_ALU | BPF_OR | BPF_X:
		case BPF_ALU | BPF_XOR | BPF_K:
		case BPF_ALU | BPF_XOR | BPF_X:
		case BPF_ALU | BPF_LSH | BPF_K:
		case BPF_ALU | BPF_LSH | BPF_X:
		case BPF_ALU | BPF_RSH | BPF_K:
		case BPF_ALU | BPF_RSH | BPF_X:
		case BPF_ALU | BPF_NEG:
		case BPF_LD | BPF_IMM:
		case BPF_LDX | BPF_IMM:
		case BPF_MISC | BPF_TAX:
		case BPF_MISC | BPF_TXA:
		case BPF_LD | BPF_MEM:
		case BPF_LDX | BPF_MEM:
		case BPF_ST:
		case BPF_STX:
		case BPF_JMP | BPF_JA:
		case BPF_JMP | BPF_JEQ | BPF_K:
		case BPF_JMP | BPF_JEQ | BPF_X:
		case BPF_JMP | BPF_JGE | BPF_K:
		case BPF_JMP | BPF_JGE | BPF_X:
		case BPF_JMP | BPF_JGT | BPF_K:
		case BPF_JMP | BPF_JGT | BPF_X:
		case BPF_JMP | BPF_JSET | BPF_K:
		case BPF_JMP | BPF_JSET | BPF_X:
			continue;
		default:
			return -EINVAL;
		}
	}
	return 0;
}

void seccomp_filter_free(struct seccomp_filter *filter)
{
	if (filter) {
		bpf_prog_destroy(filter->prog);
		kfree(filter);
	}
}

/* Drops one reference, freeing each filter down the chain whose count reaches 0. */
void __put_seccomp_filter(struct seccomp_filter *orig)
{
	while (orig && atomic_dec_and_test(&orig->usage)) {
		struct seccomp_filter *freeme = orig;

		orig = orig->prev;
		seccomp_filter_free(freeme);
	}
}

/* Runs the chain on sd: the winning result, and the filter that gave it in *match. */
u32 seccomp_run_filters(const struct seccomp_data *sd, struct seccomp_filter **match)
{
	struct seccomp_filter *f = smp_load_acquire(&current->seccomp.filter);
	u32 ret = SECCOMP_RET_ALLOW;

	if (WARN_ON(!f))
		return SECCOMP_RET_KILL_PROCESS;
	for (; f; f = f->prev) {
		u32 cur = bpf_prog_run(f->prog, sd);

		if ((s32)(cur & SECCOMP_RET_ACTION_FULL) < (s32)(ret & SECCOMP_RET_ACTION_FULL)) {
			ret = cur;
			*match = f;
		}
	}
	return ret;
}

/* Sets task's mode, then its thread flag, so that the entry never sees the flag before the mode. */
void seccomp_assign_mode(struct task_struct *task, int mode) __requires(task->sighand->siglock)
{
	task->seccomp.mode = mode;
	smp_mb();
	set_tsk_thread_flag(task, TIF_SECCOMP);
}

bool seccomp_may_assign_mode(int seccomp_mode) __requires(current->sighand->siglock)
{
	return !current->seccomp.mode || current->seccomp.mode == seccomp_mode;
}

/* Whether ancestor is child or lies down child's chain (NULL lies down every chain). */
bool is_ancestor(struct seccomp_filter *ancestor, struct seccomp_filter *child)
{
	if (!ancestor)
		return true;
	for (; child; child = child->prev)
		if (child == ancestor)
			return true;
	return false;
}

/* 0 when every other thread can take the caller's chain, else the first one's thread ID. */
pid_t seccomp_can_sync_threads(void) __requires(current->sighand->siglock)
{
	struct task_struct *caller = current, *thread;

	for_each_thread(caller, thread) {
		pid_t failed;

		if (thread == caller)
			continue;
		if (thread->seccomp.mode == SECCOMP_MODE_DISABLED ||
		    (thread->seccomp.mode == SECCOMP_MODE_FILTER &&
		     is_ancestor(thread->seccomp.filter, caller->seccomp.filter)))
			continue;
		failed = task_pid_vnr(thread);
		if (WARN_ON(failed == 0))
			failed = -ESRCH;
		return failed;
	}
	return 0;
}

/* The threads of a group share one signal-handler record, so the caller's lock is theirs. */
static inline void thread_siglock_held(struct task_struct *thread) __assert_cap(thread->sighand->siglock) {}

/* Gives every other thread the caller's chain and, from a disabled mode, filter mode. */
void seccomp_sync_threads(void) __requires(current->sighand->siglock)
{
	struct task_struct *caller = current, *thread;

	for_each_thread(caller, thread) {
		if (thread == caller)
			continue;
		get_seccomp_filter(caller);
		put_seccomp_filter(thread);
		smp_store_release(&thread->seccomp.filter, caller->seccomp.filter);
		if (task_no_new_privs(caller))
			task_set_no_new_privs(thread);
		if (thread->seccomp.mode == SECCOMP_MODE_DISABLED) {
			thread_siglock_held(thread);
			seccomp_assign_mode(thread, SECCOMP_MODE_FILTER);
		}
	}
}

/* A new filter from the user's program descriptor, or an error pointer. */
struct seccomp_filter *seccomp_prepare_user_filter(const char __user *user_filter)
{
	struct seccomp_filter *sfilter;
	struct sock_fprog fprog;
	int ret;

	if (copy_from_user(&fprog, user_filter, sizeof(fprog)))
		return (struct seccomp_filter *)ERR_PTR(-EFAULT);
	if (fprog.len == 0 || fprog.len > BPF_MAXINSNS_SECCOMP)
		return (struct seccomp_filter *)ERR_PTR(-EINVAL);
	/* A filter may make a privileged program misbehave: only with no_new_privs or the capability. */
	if (!task_no_new_privs(current) && !ns_capable_noaudit(current_user_ns(), CAP_SYS_ADMIN))
		return (struct seccomp_filter *)ERR_PTR(-EACCES);
	sfilter = (struct seccomp_filter *)kzalloc(sizeof(*sfilter), GFP_KERNEL | __GFP_NOWARN);
	if (!sfilter)
		return (struct seccomp_filter *)ERR_PTR(-ENOMEM);
	ret = bpf_prog_create_from_user(&sfilter->prog, &fprog, seccomp_check_filter, true);
	if (ret < 0) {
		kfree(sfilter);
		return (struct seccomp_filter *)ERR_PTR(ret);
	}
	atomic_set(&sfilter->usage, 1);
	return sfilter;
}

/* Adds filter as the caller's newest: 0, -ENOMEM past the chain limit, or a thread that cannot sync. */
long seccomp_attach_filter(unsigned int flags, struct seccomp_filter *filter)
	__requires(current->sighand->siglock)
{
	unsigned long total_insns = filter->prog->len;

	for (struct seccomp_filter *walker = current->seccomp.filter; walker; walker = walker->prev)
		total_insns += walker->prog->len + 4;
	if (total_insns > MAX_INSNS_PER_PATH)
		return -ENOMEM;
	if (flags & SECCOMP_FILTER_FLAG_TSYNC) {
		pid_t ret = seccomp_can_sync_threads();

		if (ret)
			return ret;
	}
	if (flags & SECCOMP_FILTER_FLAG_LOG)
		filter->log = true;
	filter->prev = current->seccomp.filter;
	smp_store_release(&current->seccomp.filter, filter);
	if (flags & SECCOMP_FILTER_FLAG_TSYNC)
		seccomp_sync_threads();
	return 0;
}

long seccomp_set_mode_strict(void)
{
	long ret = -EINVAL;

	spin_lock_irq(&current->sighand->siglock);
	if (seccomp_may_assign_mode(SECCOMP_MODE_STRICT)) {
		seccomp_assign_mode(current, SECCOMP_MODE_STRICT);
		ret = 0;
	}
	spin_unlock_irq(&current->sighand->siglock);
	return ret;
}

/* Installs a prepared filter under the signal lock; consumes it either way. */
static long seccomp_install_filter(unsigned int flags, struct seccomp_filter *prepared)
{
	long ret = -EINVAL;

	spin_lock_irq(&current->sighand->siglock);
	if (seccomp_may_assign_mode(SECCOMP_MODE_FILTER)) {
		ret = seccomp_attach_filter(flags, prepared);
		if (!ret) {
			prepared = NULL;
			/* The speculation flag has nothing to switch off on this processor. */
			seccomp_assign_mode(current, SECCOMP_MODE_FILTER);
		}
	}
	spin_unlock_irq(&current->sighand->siglock);
	seccomp_filter_free(prepared);
	return ret;
}

long seccomp_set_mode_filter(unsigned int flags, const char __user *filter)
{
	struct seccomp_filter *prepared;
	long ret;

	if (flags & ~(SECCOMP_FILTER_FLAG_TSYNC | SECCOMP_FILTER_FLAG_LOG | SECCOMP_FILTER_FLAG_SPEC_ALLOW))
		return -EINVAL;
	prepared = seccomp_prepare_user_filter(filter);
	if (IS_ERR(prepared))
		return PTR_ERR(prepared);
	if (!(flags & SECCOMP_FILTER_FLAG_TSYNC))
		return seccomp_install_filter(flags, prepared);
	/* No thread may exec while the others take the new chain. */
	if (mutex_lock_killable(&current->signal->cred_guard_mutex)) {
		seccomp_filter_free(prepared);
		return -EINVAL;
	}
	ret = seccomp_install_filter(flags, prepared);
	mutex_unlock(&current->signal->cred_guard_mutex);
	return ret;
}

long seccomp_get_action_avail(const char __user *uaction)
{
	u32 action;

	if (copy_from_user(&action, uaction, sizeof(action)))
		return -EFAULT;
	switch (action) {
	case SECCOMP_RET_KILL_PROCESS:
	case SECCOMP_RET_KILL_THREAD:
	case SECCOMP_RET_TRAP:
	case SECCOMP_RET_ERRNO:
	case SECCOMP_RET_TRACE:
	case SECCOMP_RET_LOG:
	case SECCOMP_RET_ALLOW:
		return 0;
	}
	return -EOPNOTSUPP;
}

/* The first argument register back as the call found it, for a signal's frame or a dump. */
void syscall_rollback(struct pt_regs *regs)
{
	regs->ARM_r0 = regs->ARM_ORIG_r0;
}

/* The SIGSYS record of a trapped or killed call: its number, the architecture and the caller's pc. */
void seccomp_init_siginfo(struct kernel_siginfo *info, int syscall, int reason)
{
	memset(info, 0, sizeof(*info));
	info->si_signo = SIGSYS;
	info->si_code = SYS_SECCOMP;
	info->si_call_addr = (void __user *)instruction_pointer(task_pt_regs(current));
	info->si_errno = reason;
	info->si_arch = AUDIT_ARCH_ARM;
	info->si_syscall = syscall;
}

void __noreturn seccomp_kill(int this_syscall, u32 action, u32 data)
{
	current->seccomp.mode = SECCOMP_MODE_DEAD;
	/* The exit path does not dump: the whole process ending, or a lone thread, dumps here. */
	if (action == SECCOMP_RET_KILL_PROCESS || get_nr_threads(current) == 1) {
		struct kernel_siginfo info;

		syscall_rollback(task_pt_regs(current));
		seccomp_init_siginfo(&info, this_syscall, (int)data);
		do_coredump(&info);
	}
	if (action == SECCOMP_RET_KILL_PROCESS)
		do_group_exit(SIGSYS);
	do_exit(SIGSYS);
}

int __seccomp_filter(int this_syscall, const struct seccomp_data *sd, bool recheck)
{
	struct seccomp_filter *match = NULL;
	struct seccomp_data sd_local;
	u32 filter_ret, action, data;

	smp_rmb();
	if (!sd) {
		populate_seccomp_data(&sd_local);
		sd = &sd_local;
	}
	filter_ret = seccomp_run_filters(sd, &match);
	data = filter_ret & SECCOMP_RET_DATA;
	action = filter_ret & SECCOMP_RET_ACTION_FULL;

	switch (action) {
	case SECCOMP_RET_ERRNO:
		if (data > MAX_ERRNO)
			data = MAX_ERRNO;
		task_pt_regs(current)->ARM_r0 = -(long)data;
		return -1;
	case SECCOMP_RET_TRAP: {
		struct kernel_siginfo info;

		syscall_rollback(task_pt_regs(current));
		seccomp_init_siginfo(&info, this_syscall, (int)data);
		force_sig_info(SIGSYS, &info, current);
		return -1;
	}
	case SECCOMP_RET_TRACE:
		if (recheck)
			return 0;
		/* No tracer can ask for seccomp events: the call fails as without a tracer. */
		task_pt_regs(current)->ARM_r0 = -ENOSYS;
		return -1;
	case SECCOMP_RET_LOG:
	case SECCOMP_RET_ALLOW:
		return 0;
	default:
		seccomp_kill(this_syscall, action, data);
	}
}

/* The logged-action names in table order, and their bits. */
struct seccomp_log_name {
	u32 log;
	const char *name;
};

constexpr seccomp_log_name seccomp_log_names[] = {
	{SECCOMP_LOG_KILL_PROCESS, "kill_process"},
	{SECCOMP_LOG_KILL_THREAD, "kill_thread"},
	{SECCOMP_LOG_TRAP, "trap"},
	{SECCOMP_LOG_ERRNO, "errno"},
	{SECCOMP_LOG_TRACE, "trace"},
	{SECCOMP_LOG_LOG, "log"},
	{SECCOMP_LOG_ALLOW, "allow"},
};

const char seccomp_actions_avail[] = "kill_process kill_thread trap errno trace log allow";
static_assert(sizeof(seccomp_actions_avail) == 52, "actions_avail is 52 bytes");

/* The names of the set bits of actions_logged, blank-separated; false when they do not fit. */
bool seccomp_names_from_actions_logged(char *names, size_t size, u32 actions_logged)
{
	bool append_space = false;

	names[0] = '\0';
	for (const auto &cur : seccomp_log_names) {
		size_t len = strlen(names);

		if (!(actions_logged & cur.log))
			continue;
		if (len + (append_space ? 1 : 0) + strlen(cur.name) + 1 > size)
			return false;
		if (append_space)
			strcat(names, " ");
		strcat(names, cur.name);
		append_space = true;
	}
	return true;
}

bool seccomp_actions_logged_from_names(u32 *actions_logged, char *names)
{
	char *name;

	*actions_logged = 0;
	while ((name = strsep(&names, " ")) && *name) {
		bool found = false;

		for (const auto &cur : seccomp_log_names) {
			if (!strcmp(cur.name, name)) {
				*actions_logged |= cur.log;
				found = true;
				break;
			}
		}
		if (!found)
			return false;
	}
	return true;
}

int seccomp_actions_logged_handler(struct ctl_table *ro_table, int write, void __user *buffer, size_t *lenp,
				   loff_t *ppos)
{
	char names[sizeof(seccomp_actions_avail)];
	struct ctl_table table;
	u32 actions_logged;
	int ret;

	if (write && !capable(CAP_SYS_ADMIN))
		return -EPERM;
	memset(names, 0, sizeof(names));
	if (!write && !seccomp_names_from_actions_logged(names, sizeof(names), seccomp_actions_logged))
		return -EINVAL;
	table = *ro_table;
	table.data = names;
	table.maxlen = sizeof(names);
	ret = proc_dostring(&table, write, buffer, lenp, ppos);
	if (ret || !write)
		return ret;
	if (!seccomp_actions_logged_from_names(&actions_logged, (char *)table.data))
		return -EINVAL;
	if (actions_logged & SECCOMP_LOG_ALLOW)
		return -EINVAL;
	seccomp_actions_logged = actions_logged;
	return 0;
}

struct ctl_table seccomp_sysctl_table[] = {
	{
		.procname = "actions_avail",
		.data = (void *)&seccomp_actions_avail,
		.maxlen = sizeof(seccomp_actions_avail),
		.mode = 0444,
		.proc_handler = proc_dostring,
	},
	{
		.procname = "actions_logged",
		.mode = 0644,
		.proc_handler = seccomp_actions_logged_handler,
	},
	{}
};

} /* namespace */

extern "C" {

int __secure_computing(const struct seccomp_data *sd)
{
	int mode = current->seccomp.mode;
	int this_syscall;

	this_syscall = sd ? sd->nr : (int)current_thread_info()->syscall;
	switch (mode) {
	case SECCOMP_MODE_STRICT:
		for (int nr : mode1_syscalls)
			if (this_syscall == nr)
				return 0;
		current->seccomp.mode = SECCOMP_MODE_DEAD;
		do_exit(SIGKILL);
	case SECCOMP_MODE_FILTER:
		return __seccomp_filter(this_syscall, sd, false);
	case SECCOMP_MODE_DEAD:
		WARN_ON_ONCE(1);
		do_exit(SIGKILL);
	default:
		BUG();
	}
}

long prctl_get_seccomp(void)
{
	return current->seccomp.mode;
}

long sys_seccomp(unsigned int op, unsigned int flags, void __user *uargs)
{
	switch (op) {
	case SECCOMP_SET_MODE_STRICT:
		if (flags != 0 || uargs != NULL)
			return -EINVAL;
		return seccomp_set_mode_strict();
	case SECCOMP_SET_MODE_FILTER:
		return seccomp_set_mode_filter(flags, (const char __user *)uargs);
	case SECCOMP_GET_ACTION_AVAIL:
		if (flags != 0)
			return -EINVAL;
		return seccomp_get_action_avail((const char __user *)uargs);
	default:
		return -EINVAL;
	}
}

long prctl_set_seccomp(unsigned long seccomp_mode, char __user *filter)
{
	switch (seccomp_mode) {
	case SECCOMP_MODE_STRICT:
		return sys_seccomp(SECCOMP_SET_MODE_STRICT, 0, NULL);
	case SECCOMP_MODE_FILTER:
		return sys_seccomp(SECCOMP_SET_MODE_FILTER, 0, filter);
	default:
		return -EINVAL;
	}
}

void get_seccomp_filter(struct task_struct *tsk)
{
	struct seccomp_filter *orig = tsk->seccomp.filter;

	if (orig)
		atomic_inc(&orig->usage);
}

void put_seccomp_filter(struct task_struct *tsk)
{
	__put_seccomp_filter(tsk->seccomp.filter);
}

/* The filter at index (0 the oldest) of task's chain, with a reference, or an error pointer. */
static struct seccomp_filter *get_nth_filter(struct task_struct *task, unsigned long filter_off)
{
	struct seccomp_filter *orig, *filter;
	unsigned long count = 0;

	{
		nv::guard<spinlock_t, nv::irq> g(&task->sighand->siglock);

		if (task->seccomp.mode != SECCOMP_MODE_FILTER)
			return (struct seccomp_filter *)ERR_PTR(-EINVAL);
		orig = task->seccomp.filter;
		atomic_inc(&orig->usage);
	}
	for (filter = orig; filter; filter = filter->prev)
		count++;
	if (filter_off >= count) {
		filter = (struct seccomp_filter *)ERR_PTR(-ENOENT);
		goto out;
	}
	count -= filter_off;
	for (filter = orig; filter && count > 1; filter = filter->prev)
		count--;
	atomic_inc(&filter->usage);
out:
	__put_seccomp_filter(orig);
	return filter;
}

long seccomp_get_filter(struct task_struct *task, unsigned long filter_off, void __user *data)
{
	struct seccomp_filter *filter;
	struct sock_fprog_kern *fprog;
	long ret;

	if (!capable(CAP_SYS_ADMIN) || current->seccomp.mode != SECCOMP_MODE_DISABLED)
		return -EACCES;
	filter = get_nth_filter(task, filter_off);
	if (IS_ERR(filter))
		return PTR_ERR(filter);
	fprog = filter->prog->orig_prog;
	if (!fprog) {
		ret = -EMEDIUMTYPE;
		goto out;
	}
	ret = fprog->len;
	if (data && copy_to_user(data, fprog->filter, fprog->len * sizeof(struct sock_filter)))
		ret = -EFAULT;
out:
	__put_seccomp_filter(filter);
	return ret;
}

long seccomp_get_metadata(struct task_struct *task, unsigned long size, void __user *data)
{
	struct seccomp_metadata kmd = {};
	struct seccomp_filter *filter;
	long ret;

	if (!capable(CAP_SYS_ADMIN) || current->seccomp.mode != SECCOMP_MODE_DISABLED)
		return -EACCES;
	size = min_t(unsigned long, size, sizeof(kmd));
	if (size < sizeof(kmd.filter_off))
		return -EINVAL;
	if (copy_from_user(&kmd.filter_off, data, sizeof(kmd.filter_off)))
		return -EFAULT;
	filter = get_nth_filter(task, (unsigned long)kmd.filter_off);
	if (IS_ERR(filter))
		return PTR_ERR(filter);
	if (filter->log)
		kmd.flags |= SECCOMP_FILTER_FLAG_LOG;
	ret = (long)size;
	if (copy_to_user(data, &kmd, size))
		ret = -EFAULT;
	__put_seccomp_filter(filter);
	return ret;
}

static int __init seccomp_sysctl_init(void)
{
	if (!register_sysctl("kernel/seccomp", seccomp_sysctl_table))
		pr_warn("seccomp: sysctl registration failed\n");
	return 0;
}
device_initcall(seccomp_sysctl_init);

} /* extern "C" */
