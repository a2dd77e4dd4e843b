// SPDX-License-Identifier: GPL-2.0
/*
 * select(2) and pselect6(2): three descriptor bitmaps in, three out, one
 * pass over the named files per wake-up. Small calls keep the six sets on
 * the stack.
 */
#include <norva/errno.h>
#include <norva/fdtable.h>
#include <norva/file.h>
#include <norva/poll.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/timekeeping.h>
#include <norva/uaccess.h>
#include <uapi/norva/personality.h>

#define BITS_PER_BYTE 8
#define FDS_BITPERLONG (8 * sizeof(long))
#define FDS_LONGS(nr) (((nr) + FDS_BITPERLONG - 1) / FDS_BITPERLONG)
#define FDS_BYTES(nr) (FDS_LONGS(nr) * sizeof(long))

/* Room on the stack for six sets of up to 320 descriptors. */
#define SELECT_STACK_ALLOC 256

#define POLLIN_SET (EPOLLRDNORM | EPOLLRDBAND | EPOLLIN | EPOLLHUP | EPOLLERR)
#define POLLOUT_SET (EPOLLWRBAND | EPOLLWRNORM | EPOLLOUT | EPOLLERR)
#define POLLEX_SET (EPOLLPRI)

static inline int get_fd_set(unsigned long nr, void __user *ufdset, unsigned long *fdset)
{
	nr = FDS_BYTES(nr);
	if (ufdset)
		return copy_from_user(fdset, ufdset, nr) ? -EFAULT : 0;
	memset(fdset, 0, nr);
	return 0;
}

static inline int set_fd_set(unsigned long nr, void __user *ufdset, unsigned long *fdset)
{
	if (ufdset)
		return copy_to_user(ufdset, fdset, FDS_BYTES(nr)) ? -EFAULT : 0;
	return 0;
}

#define FDS_IN(fds, n) (fds->in + n)
#define FDS_OUT(fds, n) (fds->out + n)
#define FDS_EX(fds, n) (fds->ex + n)
#define BITS(fds, n) (*FDS_IN(fds, n) | *FDS_OUT(fds, n) | *FDS_EX(fds, n))

/* 1 + the highest descriptor named, or -EBADF when one is not open. */
static int max_select_fd(unsigned long n, fd_set_bits *fds)
{
	unsigned long *open_fds;
	unsigned long set;
	int max;
	struct fdtable *fdt;

	rcu_read_lock();
	fdt = files_fdtable(current->files);
	set = ~(~0UL << (n & (FDS_BITPERLONG - 1)));
	n /= FDS_BITPERLONG;
	open_fds = fdt->open_fds + n;
	max = 0;
	if (set) {
		set &= BITS(fds, n);
		if (set) {
			if (!(set & ~*open_fds))
				goto get_max;
			rcu_read_unlock();
			return -EBADF;
		}
	}
	while (n) {
		open_fds--;
		n--;
		set = BITS(fds, n);
		if (!set)
			continue;
		if (set & ~*open_fds) {
			rcu_read_unlock();
			return -EBADF;
		}
		if (max)
			continue;
	get_max:
		do {
			max++;
			set >>= 1;
		} while (set);
		max += (int)(n * FDS_BITPERLONG);
	}
	rcu_read_unlock();
	return max;
}

static inline void wait_key_set(poll_table *wait, unsigned long in, unsigned long out,
				unsigned long bit, __poll_t ll_flag)
{
	wait->_key = POLLEX_SET | ll_flag;
	if (in & bit)
		wait->_key |= POLLIN_SET;
	if (out & bit)
		wait->_key |= POLLOUT_SET;
}

static __poll_t vfs_poll(struct file *file, poll_table *pt)
{
	if (!file->f_op->poll)
		return DEFAULT_POLLMASK;
	return file->f_op->poll(file, pt);
}

extern "C" {

int do_select(int n, fd_set_bits *fds, struct timespec64 *end_time)
{
	ktime_t expire, *to = nullptr;
	struct poll_wqueues table;
	poll_table *wait;
	int retval, i, timed_out = 0;
	u64 slack = 0;

	retval = max_select_fd((unsigned long)n, fds);
	if (retval < 0)
		return retval;
	n = retval;

	poll_initwait(&table);
	wait = &table.pt;
	if (end_time && !end_time->tv_sec && !end_time->tv_nsec) {
		wait->_qproc = nullptr;
		timed_out = 1;
	}
	if (end_time && !timed_out)
		slack = select_estimate_accuracy(end_time);

	retval = 0;
	for (;;) {
		unsigned long *rinp, *routp, *rexp, *inp, *outp, *exp;

		inp = fds->in;
		outp = fds->out;
		exp = fds->ex;
		rinp = fds->res_in;
		routp = fds->res_out;
		rexp = fds->res_ex;

		for (i = 0; i < n; ++rinp, ++routp, ++rexp) {
			unsigned long in, out, ex, all_bits, bit = 1, j;
			unsigned long res_in = 0, res_out = 0, res_ex = 0;
			__poll_t mask;

			in = *inp++;
			out = *outp++;
			ex = *exp++;
			all_bits = in | out | ex;
			if (all_bits == 0) {
				i += (int)FDS_BITPERLONG;
				continue;
			}

			for (j = 0; j < FDS_BITPERLONG; ++j, ++i, bit <<= 1) {
				if (i >= n)
					break;
				if (!(bit & all_bits))
					continue;
				struct fd f = fdget((unsigned int)i);
				if (f.file) {
					wait_key_set(wait, in, out, bit, 0);
					mask = vfs_poll(f.file, wait);
					fdput(f);
				} else {
					/* Closed since the check: ready in every set that named it. */
					mask = EPOLLNVAL;
				}
				if ((mask & POLLIN_SET) && (in & bit)) {
					res_in |= bit;
					retval++;
					wait->_qproc = nullptr;
				}
				if ((mask & POLLOUT_SET) && (out & bit)) {
					res_out |= bit;
					retval++;
					wait->_qproc = nullptr;
				}
				if ((mask & POLLEX_SET) && (ex & bit)) {
					res_ex |= bit;
					retval++;
					wait->_qproc = nullptr;
				}
			}
			if (res_in)
				*rinp = res_in;
			if (res_out)
				*routp = res_out;
			if (res_ex)
				*rexp = res_ex;
			cond_resched();
		}
		wait->_qproc = nullptr;
		if (retval || timed_out || signal_pending(current))
			break;
		if (table.error) {
			retval = table.error;
			break;
		}

		/* The deadline is converted once, saturating at the largest time. */
		if (end_time && !to) {
			expire = timespec64_to_ns(end_time);
			to = &expire;
		}
		if (!poll_schedule_timeout(&table, ST_SLEEP, to, (unsigned long)slack))
			timed_out = 1;
	}

	poll_freewait(&table);
	return retval;
}

int core_sys_select(int n, void __user *inp, void __user *outp, void __user *exp,
		    struct timespec64 *end_time)
{
	fd_set_bits fds;
	void *bits;
	int ret, max_fds;
	size_t size, alloc_size;
	struct fdtable *fdt;
	long stack_fds[SELECT_STACK_ALLOC / sizeof(long)];

	ret = -EINVAL;
	if (n < 0)
		goto out_nofds;

	rcu_read_lock();
	fdt = files_fdtable(current->files);
	max_fds = (int)fdt->max_fds;
	rcu_read_unlock();
	if (n > max_fds)
		n = max_fds;

	size = FDS_BYTES((unsigned long)n);
	bits = stack_fds;
	if (size > sizeof(stack_fds) / 6) {
		ret = -ENOMEM;
		alloc_size = 6 * size;
		bits = kvmalloc(alloc_size, GFP_KERNEL);
		if (!bits)
			goto out_nofds;
	}
	fds.in = static_cast<unsigned long *>(bits);
	fds.out = reinterpret_cast<unsigned long *>(static_cast<char *>(bits) + size);
	fds.ex = reinterpret_cast<unsigned long *>(static_cast<char *>(bits) + 2 * size);
	fds.res_in = reinterpret_cast<unsigned long *>(static_cast<char *>(bits) + 3 * size);
	fds.res_out = reinterpret_cast<unsigned long *>(static_cast<char *>(bits) + 4 * size);
	fds.res_ex = reinterpret_cast<unsigned long *>(static_cast<char *>(bits) + 5 * size);

	if ((ret = get_fd_set((unsigned long)n, inp, fds.in)) ||
	    (ret = get_fd_set((unsigned long)n, outp, fds.out)) ||
	    (ret = get_fd_set((unsigned long)n, exp, fds.ex)))
		goto out;
	memset(fds.res_in, 0, size);
	memset(fds.res_out, 0, size);
	memset(fds.res_ex, 0, size);

	ret = do_select(n, &fds, end_time);
	if (ret < 0)
		goto out;
	if (!ret) {
		ret = -ERESTARTNOHAND;
		if (signal_pending(current))
			goto out;
		ret = 0;
	}

	if (set_fd_set((unsigned long)n, inp, fds.res_in) ||
	    set_fd_set((unsigned long)n, outp, fds.res_out) ||
	    set_fd_set((unsigned long)n, exp, fds.res_ex))
		ret = -EFAULT;

out:
	if (bits != stack_fds)
		kvfree(bits);
out_nofds:
	return ret;
}

int poll_select_copy_remaining(struct timespec64 *end_time, void __user *p, int timeval, int ret)
{
	struct timespec64 rts;

	if (!p)
		return ret;
	if (current->personality & STICKY_TIMEOUTS)
		goto sticky;
	/* A zero deadline is not written back. */
	if (!end_time->tv_sec && !end_time->tv_nsec)
		return ret;

	ktime_get_ts64(&rts);
	rts = timespec64_sub(*end_time, rts);
	if (rts.tv_sec < 0)
		rts.tv_sec = rts.tv_nsec = 0;

	if (timeval) {
		struct timeval rtv = { .tv_sec = (long)rts.tv_sec, .tv_usec = rts.tv_nsec / NSEC_PER_USEC };
		if (!copy_to_user(p, &rtv, sizeof(rtv)))
			return ret;
	} else {
		struct timespec rtv = { .tv_sec = (long)rts.tv_sec, .tv_nsec = rts.tv_nsec };
		if (!copy_to_user(p, &rtv, sizeof(rtv)))
			return ret;
	}
sticky:
	/* Without an updated timeout the call cannot be restarted. */
	if (ret == -ERESTARTNOHAND)
		ret = -EINTR;
	return ret;
}

int kern_select(int n, void __user *inp, void __user *outp, void __user *exp,
		struct timeval __user *tvp)
{
	struct timespec64 end_time, *to = nullptr;
	struct timeval tv;
	int ret;

	if (tvp) {
		if (copy_from_user(&tv, tvp, sizeof(tv)))
			return -EFAULT;
		to = &end_time;
		if (poll_select_set_timeout(to, tv.tv_sec + (tv.tv_usec / USEC_PER_SEC),
					    (tv.tv_usec % USEC_PER_SEC) * NSEC_PER_USEC))
			return -EINVAL;
	}
	ret = core_sys_select(n, inp, outp, exp, to);
	return poll_select_copy_remaining(&end_time, tvp, 1, ret);
}

long sys_select(int n, void __user *inp, void __user *outp, void __user *exp,
		struct timeval __user *tvp)
{
	return kern_select(n, inp, outp, exp, tvp);
}

long sys_pselect6(int n, void __user *inp, void __user *outp, void __user *exp,
		  struct timespec __user *tsp, void __user *sig)
{
	struct timespec64 end_time, *to = nullptr;
	u32 data[2] = {};

	if (sig && copy_from_user(data, sig, sizeof(data)))
		return -EFAULT;
	if (tsp) {
		struct timespec ts;
		if (copy_from_user(&ts, tsp, sizeof(ts)))
			return -EFAULT;
		to = &end_time;
		if (poll_select_set_timeout(to, ts.tv_sec, ts.tv_nsec))
			return -EINVAL;
	}
	int ret = poll_install_sigmask(reinterpret_cast<sigset_t __user *>(data[0]), data[1]);
	if (ret)
		return ret;

	ret = core_sys_select(n, inp, outp, exp, to);
	return poll_select_copy_remaining(&end_time, tsp, 0, ret);
}

} /* extern "C" */
