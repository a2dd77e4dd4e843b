// SPDX-License-Identifier: GPL-2.0
/*
 * /dev/kmsg: one record per read in the extended form ("pri,seq,usec,flag;"
 * then the escaped text and dictionary lines), each open file with its own
 * position; a reader whose records were overwritten gets -EPIPE once and
 * continues from the oldest record. Writes become records of the user
 * facility, rate-limited per file unless writes are "on".
 */
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/kstrtox.h>
#include <norva/kernel.h>
#include <norva/mutex.h>
#include <norva/poll.h>
#include <norva/printk.h>
#include <norva/ratelimit.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/sysctl.h>
#include <norva/syslog.h>
#include <norva/uio.h>
#include <norva/wait.h>
#include <uapi/norva/eventpoll.h>
#include <uapi/norva/fcntl.h>
#include <asm/uaccess.h>

#include "internal.h"

/* The write control: rate-limited (0, the default), on, off; locked once set at boot. */
enum devkmsg_log_bits {
	__DEVKMSG_LOG_BIT_ON = 0,
	__DEVKMSG_LOG_BIT_OFF,
	__DEVKMSG_LOG_BIT_LOCK,
};

enum devkmsg_log_masks {
	DEVKMSG_LOG_MASK_ON = 1 << __DEVKMSG_LOG_BIT_ON,
	DEVKMSG_LOG_MASK_OFF = 1 << __DEVKMSG_LOG_BIT_OFF,
	DEVKMSG_LOG_MASK_LOCK = 1 << __DEVKMSG_LOG_BIT_LOCK,
};

#define DEVKMSG_LOG_MASK_DEFAULT 0
#define DEVKMSG_STR_MAX_SIZE 10

static unsigned int devkmsg_log = DEVKMSG_LOG_MASK_DEFAULT;

char devkmsg_log_str[DEVKMSG_STR_MAX_SIZE] = "ratelimit";

/* The length of the word recognised at the start of str (setting the control), or -EINVAL. */
static int __control_devkmsg(const char *str)
{
	if (!str)
		return -EINVAL;
	if (!strncmp(str, "on", 2)) {
		devkmsg_log = DEVKMSG_LOG_MASK_ON;
		return 2;
	}
	if (!strncmp(str, "off", 3)) {
		devkmsg_log = DEVKMSG_LOG_MASK_OFF;
		return 3;
	}
	if (!strncmp(str, "ratelimit", 9)) {
		devkmsg_log = DEVKMSG_LOG_MASK_DEFAULT;
		return 9;
	}
	return -EINVAL;
}

static int __init control_devkmsg(char *str)
{
	if (__control_devkmsg(str) < 0) {
		pr_warn("printk.devkmsg: bad option string '%s'\n", str);
		return 1;
	}
	/* The text follows the choice, and the choice is final. */
	if (devkmsg_log == DEVKMSG_LOG_MASK_ON)
		strcpy(devkmsg_log_str, "on");
	else if (devkmsg_log == DEVKMSG_LOG_MASK_OFF)
		strcpy(devkmsg_log_str, "off");
	devkmsg_log |= DEVKMSG_LOG_MASK_LOCK;
	return 1;
}
__setup("printk.devkmsg=", control_devkmsg);

extern "C" int devkmsg_sysctl_set_loglvl(struct ctl_table *table, int write, void __user *buffer,
					 size_t *lenp, loff_t *ppos)
{
	char old_str[DEVKMSG_STR_MAX_SIZE];
	unsigned int old;
	int err;

	if (write) {
		if (devkmsg_log & DEVKMSG_LOG_MASK_LOCK)
			return -EINVAL;
		old = devkmsg_log;
		strncpy(old_str, devkmsg_log_str, DEVKMSG_STR_MAX_SIZE);
	}

	err = proc_dostring(table, write, buffer, lenp, ppos);
	if (err)
		return err;

	if (write) {
		err = __control_devkmsg(devkmsg_log_str);
		/* Only the word and one newline are accepted. */
		if (err < 0 || (err + 1 != (int)*lenp)) {
			devkmsg_log = old;
			strncpy(devkmsg_log_str, old_str, DEVKMSG_STR_MAX_SIZE);
			return -EINVAL;
		}
	}
	return 0;
}

/* One open file: its position and one rendered record. */
struct devkmsg_user {
	u64 seq;
	u32 idx;
	struct ratelimit_state rs;
	struct mutex lock;
	char buf[CONSOLE_EXT_LOG_MAX];
};

static ssize_t devkmsg_write(struct kiocb *iocb, struct iov_iter *from)
{
	char *buf, *line;
	int level = default_message_loglevel;
	int facility = 1; /* user */
	struct file *file = iocb->ki_filp;
	struct devkmsg_user *user = (struct devkmsg_user *)file->private_data;
	size_t len = iov_iter_count(from);
	ssize_t ret = (ssize_t)len;

	if (!user || len > LOG_LINE_MAX)
		return -EINVAL;

	/* Writes switched off: the data is ignored. */
	if (devkmsg_log & DEVKMSG_LOG_MASK_OFF)
		return len;

	/* Unless writes are on, at most 10 lines per 5 seconds; the rest is counted. */
	if (!(devkmsg_log & DEVKMSG_LOG_MASK_ON)) {
		if (!___ratelimit(&user->rs, current->comm))
			return ret;
	}

	buf = (char *)kmalloc(len + 1, GFP_KERNEL);
	if (!buf)
		return -ENOMEM;

	buf[len] = '\0';
	if (!copy_from_iter_full(buf, len, from)) {
		kfree(buf);
		return -EFAULT;
	}

	/*
	 * A leading "<N>" gives the level (low 3 bits) and the facility (the
	 * bits above, 8 of them); facility 0 keeps the user facility, so a
	 * user line never passes for a kernel one.
	 */
	line = buf;
	if (line[0] == '<') {
		char *endp = nullptr;
		unsigned int u;

		u = (unsigned int)simple_strtoul(line + 1, &endp, 10);
		if (endp && endp[0] == '>' && endp != line + 1) {
			level = u & 7;
			if ((u >> 3) & 0xff)
				facility = (u >> 3) & 0xff;
			endp++;
			line = endp;
		}
	}

	printk_emit(facility, level, nullptr, 0, "%s", line);
	kfree(buf);
	return ret;
}

static ssize_t devkmsg_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	struct devkmsg_user *user = (struct devkmsg_user *)file->private_data;
	struct printk_log *msg;
	size_t len;
	ssize_t ret;

	if (!user)
		return -EBADF;

	ret = mutex_lock_interruptible(&user->lock);
	if (ret)
		return ret;

	raw_spin_lock_irq(&logbuf_lock);
	while (user->seq == log_next_seq) {
		if (file->f_flags & O_NONBLOCK) {
			ret = -EAGAIN;
			raw_spin_unlock_irq(&logbuf_lock);
			goto out;
		}

		raw_spin_unlock_irq(&logbuf_lock);
		ret = wait_event_interruptible(log_wait, ({
			bool more;
			raw_spin_lock_irq(&logbuf_lock);
			more = user->seq != log_next_seq;
			raw_spin_unlock_irq(&logbuf_lock);
			more;
		}));
		if (ret)
			goto out;
		raw_spin_lock_irq(&logbuf_lock);
	}

	if (user->seq < log_first_seq) {
		/* Our records were overwritten: start over at the oldest, once. */
		user->idx = log_first_idx;
		user->seq = log_first_seq;
		ret = -EPIPE;
		raw_spin_unlock_irq(&logbuf_lock);
		goto out;
	}

	msg = log_from_idx(user->idx);
	len = msg_print_ext_header(user->buf, sizeof(user->buf), msg, user->seq);
	len += msg_print_ext_body(user->buf + len, sizeof(user->buf) - len, log_dict(msg),
				  msg->dict_len, log_text(msg), msg->text_len);

	user->idx = log_next(user->idx);
	user->seq++;
	raw_spin_unlock_irq(&logbuf_lock);

	if (len > count) {
		ret = -EINVAL;
		goto out;
	}

	if (copy_to_user(buf, user->buf, len)) {
		ret = -EFAULT;
		goto out;
	}
	ret = len;
out:
	mutex_unlock(&user->lock);
	return ret;
}

static loff_t devkmsg_llseek(struct file *file, loff_t offset, int whence)
{
	struct devkmsg_user *user = (struct devkmsg_user *)file->private_data;
	loff_t ret = 0;

	if (!user)
		return -EBADF;
	if (offset)
		return -ESPIPE;

	raw_spin_lock_irq(&logbuf_lock);
	switch (whence) {
	case SEEK_SET:
		/* The first record. */
		user->idx = log_first_idx;
		user->seq = log_first_seq;
		break;
	case SEEK_DATA:
		/* The first record after the last clear, as "dmesg -c" leaves it. */
		user->idx = clear_idx;
		user->seq = clear_seq;
		break;
	case SEEK_END:
		/* After the last record. */
		user->idx = log_next_idx;
		user->seq = log_next_seq;
		break;
	default:
		ret = -EINVAL;
	}
	raw_spin_unlock_irq(&logbuf_lock);
	return ret;
}

static __poll_t devkmsg_poll(struct file *file, poll_table *wait)
{
	struct devkmsg_user *user = (struct devkmsg_user *)file->private_data;
	__poll_t ret = 0;

	if (!user)
		return EPOLLERR | EPOLLNVAL;

	poll_wait(file, &log_wait, wait);

	raw_spin_lock_irq(&logbuf_lock);
	if (user->seq < log_next_seq) {
		/* The position was overwritten: the next read reports -EPIPE. */
		if (user->seq < log_first_seq)
			ret = EPOLLIN | EPOLLRDNORM | EPOLLERR | EPOLLPRI;
		else
			ret = EPOLLIN | EPOLLRDNORM;
	}
	raw_spin_unlock_irq(&logbuf_lock);
	return ret;
}

static int devkmsg_open(struct inode *inode, struct file *file)
{
	struct devkmsg_user *user;
	int err;

	if (devkmsg_log & DEVKMSG_LOG_MASK_OFF)
		return -EPERM;

	/* Writers need no permission; readers that of reading all. */
	if ((file->f_flags & O_ACCMODE) != O_WRONLY) {
		err = check_syslog_permissions(SYSLOG_ACTION_READ_ALL, SYSLOG_FROM_READER);
		if (err)
			return err;
	}

	user = (struct devkmsg_user *)kmalloc(sizeof(*user), GFP_KERNEL);
	if (!user)
		return -ENOMEM;

	raw_spin_lock_init(&user->rs.lock);
	user->rs.interval = 5 * HZ;
	user->rs.burst = 10;
	user->rs.printed = 0;
	user->rs.missed = 0;
	user->rs.begin = 0;
	user->rs.flags = RATELIMIT_MSG_ON_RELEASE;

	mutex_init(&user->lock);

	raw_spin_lock_irq(&logbuf_lock);
	user->idx = log_first_idx;
	user->seq = log_first_seq;
	raw_spin_unlock_irq(&logbuf_lock);

	file->private_data = user;
	return 0;
}

static int devkmsg_release(struct inode *inode, struct file *file)
{
	struct devkmsg_user *user = (struct devkmsg_user *)file->private_data;

	if (!user)
		return 0;
	if (user->rs.missed)
		pr_warn("%s: %d output lines suppressed due to ratelimiting\n", current->comm,
			user->rs.missed);
	kfree(user);
	return 0;
}

const struct file_operations kmsg_fops = {
	.llseek = devkmsg_llseek,
	.read = devkmsg_read,
	.write_iter = devkmsg_write,
	.poll = devkmsg_poll,
	.open = devkmsg_open,
	.release = devkmsg_release,
};
