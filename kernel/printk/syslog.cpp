// SPDX-License-Identifier: GPL-2.0
/*
 * The syslog interface to the kernel log: the system call and /proc/kmsg.
 * Every reader of this interface shares one consuming position
 * (syslog_seq, syslog_idx and the bytes of a record already returned,
 * syslog_partial); "read all" and "clear" use the clear position instead.
 * Records are rendered under logbuf_lock and copied out after it is
 * released, one record at a time.
 */
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/syslog.h>
#include <norva/wait.h>
#include <asm/uaccess.h>

#include "internal.h"

/* Reading the log through syslog or /dev/kmsg needs CAP_SYSLOG. */
int dmesg_restrict = 1;

/* The console log level saved by "console off", -1 when none is. */
static int saved_console_loglevel = -1;

static bool syslog_action_restricted(int type)
{
	if (dmesg_restrict)
		return true;
	/* Unless restricted, reading all and the buffer size are open to everyone. */
	return type != SYSLOG_ACTION_READ_ALL && type != SYSLOG_ACTION_SIZE_BUFFER;
}

extern "C" int check_syslog_permissions(int type, int source)
{
	/* /proc/kmsg was checked when it was opened. */
	if (source == SYSLOG_FROM_PROC && type != SYSLOG_ACTION_OPEN)
		goto ok;

	if (syslog_action_restricted(type)) {
		if (capable(CAP_SYSLOG))
			goto ok;
		if (capable(CAP_SYS_ADMIN)) {
			pr_warn_once("%s (%d): Attempt to access syslog with CAP_SYS_ADMIN but no CAP_SYSLOG (deprecated).\n",
				     current->comm, current->pid);
			goto ok;
		}
		return -EPERM;
	}
ok:
	return security_syslog(type);
}

/* A position below the oldest record moves there (the records were overwritten). */
static void syslog_resync(void) __requires(logbuf_lock)
{
	if (syslog_seq < log_first_seq) {
		syslog_seq = log_first_seq;
		syslog_idx = log_first_idx;
		syslog_partial = 0;
	}
}

/* The destructive read: whole records while they fit, or a part of the first. */
static int syslog_print(char __user *buf, int size)
{
	char *text;
	int len = 0;

	text = (char *)kmalloc(LOG_LINE_MAX + PREFIX_MAX, GFP_KERNEL);
	if (!text)
		return -ENOMEM;

	while (size > 0) {
		size_t n, skip;

		{
			nv::guard<raw_spinlock_t, nv::irq> g(&logbuf_lock);
			struct printk_log *msg;

			syslog_resync();
			if (syslog_seq == log_next_seq)
				break;

			skip = syslog_partial;
			msg = log_from_idx(syslog_idx);
			n = msg_print_text(msg, true, text, LOG_LINE_MAX + PREFIX_MAX);
			if (n - syslog_partial <= (size_t)size) {
				/* The rest of the record fits: it is consumed. */
				syslog_idx = log_next(syslog_idx);
				syslog_seq++;
				n -= syslog_partial;
				syslog_partial = 0;
			} else if (!len) {
				/* Not even one record fits: a part of it, continued next time. */
				n = size;
				syslog_partial += n;
			} else {
				n = 0;
			}
		}

		if (!n)
			break;
		if (copy_to_user(buf, text + skip, n)) {
			if (!len)
				len = -EFAULT;
			break;
		}
		len += n;
		size -= n;
		buf += n;
	}

	kfree(text);
	return len;
}

/* The newest records that fit, from the clear position on; the positions stay. */
static int syslog_print_all(char __user *buf, int size, bool clear)
{
	char *text;
	int len = 0;
	u64 next_seq, seq;
	u32 idx;

	text = (char *)kmalloc(LOG_LINE_MAX + PREFIX_MAX, GFP_KERNEL);
	if (!text)
		return -ENOMEM;

	raw_spin_lock_irq(&logbuf_lock);
	/* The rendered length of every record from the clear position on. */
	seq = clear_seq;
	idx = clear_idx;
	while (seq < log_next_seq) {
		len += msg_print_text(log_from_idx(idx), true, nullptr, 0);
		idx = log_next(idx);
		seq++;
	}

	/* Skip the oldest records until the rest fits. */
	seq = clear_seq;
	idx = clear_idx;
	while (len > size && seq < log_next_seq) {
		len -= msg_print_text(log_from_idx(idx), true, nullptr, 0);
		idx = log_next(idx);
		seq++;
	}

	/* Only the records logged up to now. */
	next_seq = log_next_seq;

	len = 0;
	while (len >= 0 && seq < next_seq) {
		struct printk_log *msg = log_from_idx(idx);
		int textlen = (int)msg_print_text(msg, true, text, LOG_LINE_MAX + PREFIX_MAX);

		idx = log_next(idx);
		seq++;

		raw_spin_unlock_irq(&logbuf_lock);
		if (copy_to_user(buf + len, text, textlen))
			len = -EFAULT;
		else
			len += textlen;
		raw_spin_lock_irq(&logbuf_lock);

		if (seq < log_first_seq) {
			/* Overwritten while unlocked: go on from the oldest record. */
			seq = log_first_seq;
			idx = log_first_idx;
		}
	}

	if (clear) {
		clear_seq = log_next_seq;
		clear_idx = log_next_idx;
	}
	raw_spin_unlock_irq(&logbuf_lock);

	kfree(text);
	return len;
}

static void syslog_clear(void)
{
	nv::guard<raw_spinlock_t, nv::irq> g(&logbuf_lock);

	clear_seq = log_next_seq;
	clear_idx = log_next_idx;
}

static bool syslog_has_unread(void)
{
	nv::guard<raw_spinlock_t, nv::irq> g(&logbuf_lock);

	return syslog_seq != log_next_seq;
}

extern "C" int do_syslog(int type, char __user *buf, int len, int source)
{
	int error;

	error = check_syslog_permissions(type, source);
	if (error)
		return error;

	switch (type) {
	case SYSLOG_ACTION_CLOSE:
	case SYSLOG_ACTION_OPEN:
		break;
	case SYSLOG_ACTION_READ:
	case SYSLOG_ACTION_READ_CLEAR:
	case SYSLOG_ACTION_READ_ALL:
		if (!buf || len < 0)
			return -EINVAL;
		if (!len)
			return 0;
		if (!access_ok(buf, len))
			return -EFAULT;
		if (type != SYSLOG_ACTION_READ) {
			error = syslog_print_all(buf, len, type == SYSLOG_ACTION_READ_CLEAR);
			break;
		}
		error = wait_event_interruptible(log_wait, syslog_has_unread());
		if (error)
			return error;
		error = syslog_print(buf, len);
		break;
	case SYSLOG_ACTION_CLEAR:
		syslog_clear();
		break;
	case SYSLOG_ACTION_CONSOLE_OFF:
		if (saved_console_loglevel == -1)
			saved_console_loglevel = console_loglevel;
		console_loglevel = minimum_console_loglevel;
		break;
	case SYSLOG_ACTION_CONSOLE_ON:
		if (saved_console_loglevel != -1) {
			console_loglevel = saved_console_loglevel;
			saved_console_loglevel = -1;
		}
		break;
	case SYSLOG_ACTION_CONSOLE_LEVEL:
		if (len < 1 || len > 8)
			return -EINVAL;
		if (len < minimum_console_loglevel)
			len = minimum_console_loglevel;
		console_loglevel = len;
		/* An explicit level replaces a saved one. */
		saved_console_loglevel = -1;
		break;
	case SYSLOG_ACTION_SIZE_UNREAD: {
		nv::guard<raw_spinlock_t, nv::irq> g(&logbuf_lock);

		syslog_resync();
		if (source == SYSLOG_FROM_PROC) {
			/* Records, for the proc file's readers. */
			error = (int)(log_next_seq - syslog_seq);
		} else {
			u64 seq = syslog_seq;
			u32 idx = syslog_idx;

			error = 0;
			while (seq < log_next_seq) {
				error += (int)msg_print_text(log_from_idx(idx), true, nullptr, 0);
				idx = log_next(idx);
				seq++;
			}
			error -= (int)syslog_partial;
		}
		break;
	}
	case SYSLOG_ACTION_SIZE_BUFFER:
		error = (int)log_buf_len;
		break;
	default:
		error = -EINVAL;
		break;
	}
	return error;
}

extern "C" long sys_syslog(int type, char __user *buf, int len)
{
	return do_syslog(type, buf, len, SYSLOG_FROM_READER);
}
