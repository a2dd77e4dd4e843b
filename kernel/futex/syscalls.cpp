// SPDX-License-Identifier: GPL-2.0
/*
 * The futex system call (argument decoding and the dispatch on the
 * command), and the robust-list registration calls.
 */
#include "futex.h"
#include <norva/errno.h>
#include <norva/hrtimer.h>
#include <norva/pid.h>
#include <norva/ptrace.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/timekeeping.h>
#include <norva/uaccess.h>

#define FUTEX_CMD_MASK (~(FUTEX_OPT_PRIVATE | FUTEX_OPT_CLOCK_REALTIME))

extern "C" {

long do_futex(u32 __user *uaddr, int op, u32 val, s64 *timeout, u32 __user *uaddr2, u32 val2,
	      u32 val3)
{
	int cmd = op & FUTEX_CMD_MASK;
	unsigned int flags = 0;

	if (!(op & FUTEX_OPT_PRIVATE))
		flags |= FUTEX_FL_SHARED;
	if (op & FUTEX_OPT_CLOCK_REALTIME) {
		flags |= FUTEX_FL_CLOCKRT;
		if (cmd != FUTEX_CMD_WAIT_BITSET && cmd != FUTEX_CMD_WAIT_REQUEUE_PI)
			return -ENOSYS;
	}
	switch (cmd) {
	case FUTEX_CMD_WAIT:
		return futex_wait(uaddr, flags, val, timeout, FUTEX_BITSET_ANY);
	case FUTEX_CMD_WAIT_BITSET:
		return futex_wait(uaddr, flags, val, timeout, val3);
	case FUTEX_CMD_WAKE:
		return futex_wake(uaddr, flags, (int)val, FUTEX_BITSET_ANY);
	case FUTEX_CMD_WAKE_BITSET:
		return futex_wake(uaddr, flags, (int)val, val3);
	case FUTEX_CMD_REQUEUE:
		return futex_requeue(uaddr, flags, uaddr2, (int)val, (int)val2, NULL, 0);
	case FUTEX_CMD_CMP_REQUEUE:
		return futex_requeue(uaddr, flags, uaddr2, (int)val, (int)val2, &val3, 0);
	case FUTEX_CMD_WAKE_OP:
		return futex_wake_op(uaddr, flags, uaddr2, (int)val, (int)val2, val3);
	case FUTEX_CMD_LOCK_PI:
		return futex_lock_pi(uaddr, flags, timeout, 0);
	case FUTEX_CMD_UNLOCK_PI:
		return futex_unlock_pi(uaddr, flags);
	case FUTEX_CMD_TRYLOCK_PI:
		return futex_lock_pi(uaddr, flags, NULL, 1);
	case FUTEX_CMD_WAIT_REQUEUE_PI:
		return futex_wait_requeue_pi(uaddr, flags, val, timeout, FUTEX_BITSET_ANY, uaddr2);
	case FUTEX_CMD_CMP_REQUEUE_PI:
		return futex_requeue(uaddr, flags, uaddr2, (int)val, (int)val2, &val3, 1);
	}
	return -ENOSYS;
}

/* The user's timeout: 32-bit seconds and nanoseconds. */
struct futex_utime {
	s32 tv_sec;
	s32 tv_nsec;
};
static_assert(sizeof(struct futex_utime) == 8);

long sys_futex(u32 __user *uaddr, int op, u32 val, struct timespec __user *utime,
	       u32 __user *uaddr2, u32 val3)
{
	int cmd = op & FUTEX_CMD_MASK;
	s64 t, *tp = NULL;
	u32 val2 = 0;

	if (utime && (cmd == FUTEX_CMD_WAIT || cmd == FUTEX_CMD_LOCK_PI ||
		      cmd == FUTEX_CMD_WAIT_BITSET || cmd == FUTEX_CMD_WAIT_REQUEUE_PI)) {
		struct futex_utime ts;

		if (copy_from_user(&ts, utime, sizeof(ts)))
			return -EFAULT;
		if (ts.tv_sec < 0 || (u32)ts.tv_nsec >= NSEC_PER_SEC)
			return -EINVAL;
		t = (s64)ts.tv_sec * NSEC_PER_SEC + ts.tv_nsec;
		/* Only the plain wait takes a relative time. */
		if (cmd == FUTEX_CMD_WAIT)
			t = ktime_add_safe(ktime_get(), t);
		tp = &t;
	}
	/* These take their second count in the timeout argument. */
	if (cmd == FUTEX_CMD_REQUEUE || cmd == FUTEX_CMD_CMP_REQUEUE ||
	    cmd == FUTEX_CMD_CMP_REQUEUE_PI || cmd == FUTEX_CMD_WAKE_OP)
		val2 = (u32)(unsigned long)utime;
	return do_futex(uaddr, op, val, tp, uaddr2, val2, val3);
}

/* The address is not checked here: the walk at exit trusts it only as a user address. */
long sys_set_robust_list(struct robust_list_head __user *head, size_t len)
{
	if (len != sizeof(*head))
		return -EINVAL;
	current->robust_list = head;
	return 0;
}

long sys_get_robust_list(int pid, struct robust_list_head __user *__user *head_ptr,
			 size_t __user *len_ptr)
{
	struct robust_list_head __user *head;
	struct task_struct *p;
	size_t len = sizeof(*head);

	rcu_read_lock();
	p = pid ? find_task_by_vpid(pid) : current;
	if (!p) {
		rcu_read_unlock();
		return -ESRCH;
	}
	if (!ptrace_may_access(p, PTRACE_MODE_READ_REALCREDS)) {
		rcu_read_unlock();
		return -EPERM;
	}
	head = p->robust_list;
	rcu_read_unlock();
	if (copy_to_user(len_ptr, &len, sizeof(len)))
		return -EFAULT;
	return copy_to_user(head_ptr, &head, sizeof(head)) ? -EFAULT : 0;
}

} /* extern "C" */
