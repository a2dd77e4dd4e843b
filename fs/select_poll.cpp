// SPDX-License-Identifier: GPL-2.0
/*
 * poll(2) and ppoll(2): the user's pollfd array copied into lists (31
 * entries on the stack, then page-sized lists), one pass per wake-up, and
 * the restart of an interrupted poll with its first deadline.
 */
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/mm.h>
#include <norva/poll.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/slab.h>
#include <norva/timekeeping.h>
#include <norva/uaccess.h>
#include <uapi/norva/resource.h>

struct poll_list {
	struct poll_list *next;
	int len;
	struct pollfd entries[];
};

#define POLLFD_PER_PAGE ((PAGE_SIZE - sizeof(struct poll_list)) / sizeof(struct pollfd))
/* A 256-byte stack area: the list header and 31 entries. */
#define FRONTEND_STACK_ALLOC 256
#define N_STACK_PPS ((sizeof(stack_pps) - sizeof(struct poll_list)) / sizeof(struct pollfd))

/* The event bits poll knows; others (0x800, 0x1000, 0x4000, 0x8000) are dropped. */
#define POLL_KNOWN_EVENTS                                                                      \
	(EPOLLIN | EPOLLPRI | EPOLLOUT | EPOLLERR | EPOLLHUP | EPOLLNVAL | EPOLLRDNORM |           \
	 EPOLLRDBAND | EPOLLWRNORM | EPOLLWRBAND | EPOLLMSG | EPOLLRDHUP)

static inline __poll_t demangle_poll(u16 val)
{
	return (__poll_t)val & POLL_KNOWN_EVENTS;
}

static inline __poll_t do_pollfd(struct pollfd *pollfd, poll_table *pwait)
{
	int fd = pollfd->fd;
	__poll_t mask = 0, filter;

	if (fd < 0)
		goto out;
	{
		struct fd f = fdget((unsigned int)fd);
		mask = EPOLLNVAL;
		if (!f.file)
			goto out;

		/* POLLERR and POLLHUP are always reported. */
		filter = demangle_poll((u16)pollfd->events) | EPOLLERR | EPOLLHUP;
		pwait->_key = filter;
		mask = f.file->f_op->poll ? f.file->f_op->poll(f.file, pwait) : DEFAULT_POLLMASK;
		mask &= filter;
		fdput(f);
	}
out:
	pollfd->revents = (short)mask;
	return mask;
}

static int do_poll(struct poll_list *list, struct poll_wqueues *wait, struct timespec64 *end_time)
{
	poll_table *pt = &wait->pt;
	ktime_t expire, *to = nullptr;
	int timed_out = 0, count = 0;
	u64 slack = 0;

	if (end_time && !end_time->tv_sec && !end_time->tv_nsec) {
		pt->_qproc = nullptr;
		timed_out = 1;
	}
	if (end_time && !timed_out)
		slack = select_estimate_accuracy(end_time);

	for (;;) {
		for (struct poll_list *walk = list; walk; walk = walk->next) {
			struct pollfd *pfd = walk->entries;
			struct pollfd *pfd_end = pfd + walk->len;
			for (; pfd != pfd_end; pfd++) {
				if (do_pollfd(pfd, pt)) {
					count++;
					pt->_qproc = nullptr;
				}
			}
		}
		pt->_qproc = nullptr;
		if (!count) {
			count = wait->error;
			if (signal_pending(current))
				count = -EINTR;
		}
		if (count || timed_out)
			break;

		if (end_time && !to) {
			expire = timespec64_to_ns(end_time);
			to = &expire;
		}
		if (!poll_schedule_timeout(wait, ST_SLEEP, to, (unsigned long)slack))
			timed_out = 1;
	}
	return count;
}

extern "C" {

int do_sys_poll(struct pollfd __user *ufds, unsigned int nfds, struct timespec64 *end_time)
{
	struct poll_wqueues table;
	int err = -EFAULT, fdcount, len;
	long stack_pps[FRONTEND_STACK_ALLOC / sizeof(long)];
	auto *const head = reinterpret_cast<struct poll_list *>(stack_pps);
	struct poll_list *walk = head;
	unsigned long todo = nfds;

	if (nfds > rlimit(RLIMIT_NOFILE))
		return -EINVAL;

	len = (int)(nfds < N_STACK_PPS ? nfds : N_STACK_PPS);
	for (;;) {
		walk->next = nullptr;
		walk->len = len;
		if (!len)
			break;
		if (copy_from_user(walk->entries, ufds + nfds - todo, sizeof(struct pollfd) * (size_t)walk->len))
			goto out_fds;

		todo -= (unsigned long)walk->len;
		if (!todo)
			break;

		len = (int)(todo < POLLFD_PER_PAGE ? todo : POLLFD_PER_PAGE);
		walk = walk->next = static_cast<struct poll_list *>(
			kmalloc(sizeof(struct poll_list) + sizeof(struct pollfd) * (size_t)len, GFP_KERNEL));
		if (!walk) {
			err = -ENOMEM;
			goto out_fds;
		}
	}

	poll_initwait(&table);
	fdcount = do_poll(head, &table, end_time);
	poll_freewait(&table);

	/* revents goes back even when the call was interrupted. */
	for (walk = head; walk; walk = walk->next) {
		struct pollfd *fds = walk->entries;
		for (int j = 0; j < walk->len; j++, ufds++) {
			if (copy_to_user(&ufds->revents, &fds[j].revents, sizeof(short)))
				goto out_fds;
		}
	}
	err = fdcount;

out_fds:
	walk = head->next;
	while (walk) {
		struct poll_list *pos = walk;
		walk = walk->next;
		kfree(pos);
	}
	return err;
}

static long poll_arm_restart(struct pollfd __user *ufds, unsigned int nfds, struct timespec64 *to)
{
	struct restart_block *restart_block = &current->restart_block;

	restart_block->fn = do_restart_poll;
	restart_block->poll.ufds = ufds;
	restart_block->poll.nfds = (int)nfds;
	if (to) {
		restart_block->poll.tv_sec = (unsigned long)to->tv_sec;
		restart_block->poll.tv_nsec = (unsigned long)to->tv_nsec;
		restart_block->poll.has_timeout = 1;
	} else {
		restart_block->poll.has_timeout = 0;
	}
	return -ERESTART_RESTARTBLOCK;
}

long do_restart_poll(struct restart_block *restart_block)
{
	struct pollfd __user *ufds = restart_block->poll.ufds;
	unsigned int nfds = (unsigned int)restart_block->poll.nfds;
	struct timespec64 *to = nullptr, end_time;

	if (restart_block->poll.has_timeout) {
		end_time.tv_sec = (time64_t)restart_block->poll.tv_sec;
		end_time.tv_nsec = (long)restart_block->poll.tv_nsec;
		to = &end_time;
	}
	int ret = do_sys_poll(ufds, nfds, to);
	if (ret == -EINTR)
		return poll_arm_restart(ufds, nfds, to);
	return ret;
}

long sys_poll(struct pollfd __user *ufds, unsigned int nfds, int timeout_msecs)
{
	struct timespec64 end_time, *to = nullptr;

	if (timeout_msecs >= 0) {
		to = &end_time;
		(void)poll_select_set_timeout(to, timeout_msecs / MSEC_PER_SEC,
					      NSEC_PER_MSEC * (timeout_msecs % MSEC_PER_SEC));
	}
	int ret = do_sys_poll(ufds, nfds, to);
	if (ret == -EINTR)
		return poll_arm_restart(ufds, nfds, to);
	return ret;
}

/*
 * Installing a temporary blocked set (and restoring the old one after the
 * handler ran) needs the signal-mask service of the signal code, which is
 * not in this tree yet: a call with a set fails with -ENOSYS once the set
 * itself checked out.
 */
int poll_install_sigmask(const sigset_t __user *sigmask, size_t sigsetsize)
{
	sigset_t ksigmask;

	if (!sigmask)
		return 0;
	if (sigsetsize != sizeof(sigset_t))
		return -EINVAL;
	if (copy_from_user(&ksigmask, sigmask, sizeof(ksigmask)))
		return -EFAULT;
	return -ENOSYS;
}

long sys_ppoll(struct pollfd __user *ufds, unsigned int nfds, struct timespec __user *tsp,
	       const sigset_t __user *sigmask, size_t sigsetsize)
{
	struct timespec64 end_time, *to = nullptr;

	if (tsp) {
		struct timespec ts;
		if (copy_from_user(&ts, tsp, sizeof(ts)))
			return -EFAULT;
		to = &end_time;
		if (poll_select_set_timeout(to, ts.tv_sec, ts.tv_nsec))
			return -EINVAL;
	}
	int ret = poll_install_sigmask(sigmask, sigsetsize);
	if (ret)
		return ret;

	ret = do_sys_poll(ufds, nfds, to);
	if (ret == -EINTR)
		ret = -ERESTARTNOHAND;
	return poll_select_copy_remaining(&end_time, tsp, 0, ret);
}

} /* extern "C" */
