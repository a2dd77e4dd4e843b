// SPDX-License-Identifier: GPL-2.0
/*
 * Signals read from a descriptor. The descriptor holds only its set; the
 * pending signals and the wait queue are those of the task that reads or
 * polls, so a signalfd passed to another process reports that process's
 * signals.
 *
 * A record that cannot be copied to the user sends its signal back to the
 * reader, so a bad buffer never loses it.
 */
#include <norva/anon_inodes.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/fcntl.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/poll.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/seq_file.h>
#include <norva/signal.h>
#include <norva/signalfd.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include <norva/wait.h>
#include "proc/array.h"

struct signalfd_ctx {
	/* The signals the descriptor does not take (changed under the caller's siglock). */
	sigset_t sigmask;
};

extern "C" void signalfd_cleanup(struct sighand_struct *sighand)
{
	if (waitqueue_active(&sighand->signalfd_wqh))
		__wake_up_pollfree(&sighand->signalfd_wqh);
}

static int signalfd_release(struct inode *inode, struct file *file)
{
	kfree(file->private_data);
	return 0;
}

static __poll_t signalfd_poll(struct file *file, poll_table *wait)
{
	struct signalfd_ctx *ctx = static_cast<struct signalfd_ctx *>(file->private_data);
	__poll_t events = 0;

	poll_wait(file, &current->sighand->signalfd_wqh, wait);
	nv::guard<spinlock_t, nv::irq> g(&current->sighand->siglock);
	if (next_signal(&current->pending, &ctx->sigmask) ||
	    next_signal(&current->signal->shared_pending, &ctx->sigmask))
		events |= EPOLLIN;
	return events;
}

/* A 32-bit value as the record's 64-bit fields hold it: sign-extended. */
static u64 sext(const void *p)
{
	return (u64)(s64)(long)p;
}

/* Fills the record of one signal by its layout. */
static void signalfd_fill(struct signalfd_siginfo *new_, const kernel_siginfo_t *kinfo)
{
	memset(new_, 0, sizeof(*new_));
	new_->ssi_signo = (u32)kinfo->si_signo;
	new_->ssi_errno = kinfo->si_errno;
	new_->ssi_code = kinfo->si_code;
	switch (siginfo_layout((unsigned int)kinfo->si_signo, kinfo->si_code)) {
	case SIL_KILL:
		new_->ssi_pid = (u32)kinfo->si_pid;
		new_->ssi_uid = kinfo->si_uid;
		break;
	case SIL_TIMER:
		new_->ssi_tid = (u32)kinfo->si_tid;
		new_->ssi_overrun = (u32)kinfo->si_overrun;
		new_->ssi_ptr = sext(kinfo->si_ptr);
		new_->ssi_int = kinfo->si_int;
		break;
	case SIL_POLL:
		new_->ssi_band = (u32)kinfo->si_band;
		new_->ssi_fd = kinfo->si_fd;
		break;
	case SIL_FAULT_MCEERR:
		new_->ssi_addr_lsb = (u16)kinfo->si_addr_lsb;
		new_->ssi_addr = sext(kinfo->si_addr);
		break;
	case SIL_FAULT:
	case SIL_FAULT_BNDERR:
	case SIL_FAULT_PKUERR:
		new_->ssi_addr = sext(kinfo->si_addr);
		break;
	case SIL_CHLD:
		new_->ssi_pid = (u32)kinfo->si_pid;
		new_->ssi_uid = kinfo->si_uid;
		new_->ssi_status = kinfo->si_status;
		new_->ssi_utime = (u64)(s64)kinfo->si_utime;
		new_->ssi_stime = (u64)(s64)kinfo->si_stime;
		break;
	case SIL_RT:
		new_->ssi_pid = (u32)kinfo->si_pid;
		new_->ssi_uid = kinfo->si_uid;
		new_->ssi_ptr = sext(kinfo->si_ptr);
		new_->ssi_int = kinfo->si_int;
		break;
	case SIL_SYS:
		new_->ssi_call_addr = sext(kinfo->si_call_addr);
		new_->ssi_syscall = kinfo->si_syscall;
		new_->ssi_arch = kinfo->si_arch;
		break;
	}
}

/* The next signal of the set: its number, -EAGAIN or -ERESTARTSYS. */
static int signalfd_dequeue(struct signalfd_ctx *ctx, kernel_siginfo_t *info, int nonblock)
{
	struct sighand_struct *sighand = current->sighand;
	int ret;

	spin_lock_irq(&sighand->siglock);
	ret = dequeue_signal(current, &ctx->sigmask, info);
	if (ret == 0 && !nonblock) {
		wait_queue_entry_t wait;

		init_waitqueue_entry(&wait, current);
		add_wait_queue(&sighand->signalfd_wqh, &wait);
		for (;;) {
			set_current_state(ST_SLEEP);
			ret = dequeue_signal(current, &ctx->sigmask, info);
			if (ret != 0)
				break;
			if (signal_pending(current)) {
				ret = -ERESTARTSYS;
				break;
			}
			spin_unlock_irq(&sighand->siglock);
			schedule();
			spin_lock_irq(&sighand->siglock);
		}
		spin_unlock_irq(&sighand->siglock);
		remove_wait_queue(&sighand->signalfd_wqh, &wait);
		__set_current_state(ST_RUN);
		return ret;
	}
	spin_unlock_irq(&sighand->siglock);
	return ret == 0 ? -EAGAIN : ret;
}

static ssize_t signalfd_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	struct signalfd_ctx *ctx = static_cast<struct signalfd_ctx *>(file->private_data);
	struct signalfd_siginfo __user *siginfo = reinterpret_cast<struct signalfd_siginfo __user *>(buf);
	int nonblock = file->f_flags & O_NONBLOCK;
	ssize_t ret, total = 0;
	kernel_siginfo_t info;
	struct signalfd_siginfo rec;

	count /= sizeof(struct signalfd_siginfo);
	if (!count)
		return -EINVAL;
	do {
		ret = signalfd_dequeue(ctx, &info, nonblock);
		if (unlikely(ret <= 0))
			break;
		signalfd_fill(&rec, &info);
		if (copy_to_user(siginfo, &rec, sizeof(rec))) {
			/* The signal stays pending for a later read. */
			do_send_sig_info(info.si_signo, &info, current, PIDTYPE_PID);
			ret = -EFAULT;
			break;
		}
		siginfo++;
		total += sizeof(rec);
		nonblock = 1;
	} while (--count);
	return total ? total : ret;
}

static void signalfd_show_fdinfo(struct seq_file *m, struct file *f)
{
	struct signalfd_ctx *ctx = static_cast<struct signalfd_ctx *>(f->private_data);
	sigset_t sigmask = ctx->sigmask;

	signotset(&sigmask);
	render_sigset_t(m, "sigmask:\t", &sigmask);
}

static const struct file_operations signalfd_fops = {
	.llseek = noop_llseek,
	.read = signalfd_read,
	.poll = signalfd_poll,
	.release = signalfd_release,
	.show_fdinfo = signalfd_show_fdinfo,
};

static int do_signalfd4(int ufd, sigset_t *mask, int flags)
{
	struct signalfd_ctx *ctx;

	if (flags & ~(SFD_CLOEXEC | SFD_NONBLOCK))
		return -EINVAL;
	/* SIGKILL and SIGSTOP are never taken. */
	sigdelsetmask(mask, sigmask(SIGKILL) | sigmask(SIGSTOP));
	signotset(mask);

	if (ufd == -1) {
		ctx = static_cast<struct signalfd_ctx *>(kmalloc(sizeof(*ctx), GFP_KERNEL));
		if (!ctx)
			return -ENOMEM;
		ctx->sigmask = *mask;
		ufd = anon_inode_getfd("[signalfd]", &signalfd_fops, ctx,
				       O_RDWR | (flags & (SFD_CLOEXEC | SFD_NONBLOCK)));
		if (ufd < 0)
			kfree(ctx);
		return ufd;
	}

	struct fd f = fdget((unsigned int)ufd);
	if (!f.file)
		return -EBADF;
	if (f.file->f_op != &signalfd_fops) {
		fdput(f);
		return -EINVAL;
	}
	ctx = static_cast<struct signalfd_ctx *>(f.file->private_data);
	{
		nv::guard<spinlock_t, nv::irq> g(&current->sighand->siglock);
		ctx->sigmask = *mask;
	}
	/* Waiting readers and pollers re-evaluate against the new set. */
	wake_up(&current->sighand->signalfd_wqh);
	fdput(f);
	return ufd;
}

extern "C" long sys_signalfd4(int ufd, const sigset_t __user *user_mask, size_t sizemask, int flags)
{
	sigset_t mask;

	if (sizemask != sizeof(sigset_t))
		return -EINVAL;
	if (copy_from_user(&mask, user_mask, sizeof(mask)))
		return -EFAULT;
	return do_signalfd4(ufd, &mask, flags);
}

extern "C" long sys_signalfd(int ufd, const sigset_t __user *user_mask, size_t sizemask)
{
	return sys_signalfd4(ufd, user_mask, sizemask, 0);
}
