// SPDX-License-Identifier: GPL-2.0
/*
 * Terminal input auditing: for a process with audit_tty on, the bytes it
 * reads from a terminal through N_TTY are collected in one buffer per
 * thread group and logged as audit records of at most 4096 bytes, one per
 * terminal and mode. Input read with echo off in canonical mode (a
 * password) is skipped unless AUDIT_TTY_LOG_PASSWD asks for it.
 */
#include <norva/audit.h>
#include <norva/binfmts.h>
#include <norva/bug.h>
#include <norva/cred.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/guard.h>
#include <norva/kdev_t.h>
#include <norva/mutex.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/tty.h>
#include <norva/tty_audit.h>
#include <norva/user_namespace.h>

#define TTY_AUDIT_BUF_SIZE 4096

struct tty_audit_buf {
	struct mutex mutex;
	dev_t dev __guarded_by(mutex); /* the terminal the bytes came from */
	unsigned icanon : 1 __guarded_by(mutex);
	size_t valid __guarded_by(mutex);
	unsigned char *data __guarded_by(mutex); /* TTY_AUDIT_BUF_SIZE bytes */
};

static struct tty_audit_buf *const exit_marker = (struct tty_audit_buf *)ERR_PTR(-ESRCH);

static struct tty_audit_buf *tty_audit_buf_ref(void)
{
	struct tty_audit_buf *buf = READ_ONCE(current->signal->tty_audit_buf);

	WARN_ON(buf == exit_marker);
	return IS_ERR(buf) ? nullptr : buf;
}

static struct tty_audit_buf *tty_audit_buf_alloc(void)
{
	auto *buf = static_cast<struct tty_audit_buf *>(kzalloc(sizeof(struct tty_audit_buf), GFP_KERNEL));

	if (!buf)
		return nullptr;
	auto *data = static_cast<unsigned char *>(kmalloc(TTY_AUDIT_BUF_SIZE, GFP_KERNEL));
	if (!data) {
		kfree(buf);
		return nullptr;
	}
	mutex_init(&buf->mutex);
	nv::guard<struct mutex> g(&buf->mutex);
	buf->data = data;
	return buf;
}

static void tty_audit_buf_free(struct tty_audit_buf *buf) __no_thread_safety_analysis
{
	WARN_ON(buf->valid != 0);
	kfree(buf->data);
	kfree(buf);
}

static void tty_audit_log(const char *description, dev_t dev, const unsigned char *data,
			  size_t size)
{
	struct audit_buffer *ab = audit_log_start(nullptr, GFP_KERNEL, AUDIT_TTY);

	if (!ab)
		return;
	pid_t pid = current->pid;
	uid_t uid = from_kuid(&init_user_ns, task_uid(current));
	uid_t loginuid = from_kuid(&init_user_ns, audit_get_loginuid(current));
	unsigned int sessionid = audit_get_sessionid(current);
	char name[sizeof(current->comm)];

	audit_log_format(ab, "%s pid=%u uid=%u auid=%u ses=%u major=%d minor=%d comm=", description,
			 pid, uid, loginuid, sessionid, MAJOR(dev), MINOR(dev));
	__get_task_comm(name, sizeof(name), current);
	audit_log_untrustedstring(ab, name);
	audit_log_format(ab, " data=");
	audit_log_n_hex(ab, data, size);
	audit_log_end(ab);
}

/* Logs and empties the buffer; with auditing off globally the data is only dropped. */
static void tty_audit_buf_push(struct tty_audit_buf *buf) __requires(buf->mutex)
{
	if (buf->valid == 0)
		return;
	if (audit_enabled)
		tty_audit_log("tty", buf->dev, buf->data, buf->valid);
	buf->valid = 0;
}

/* The process's buffer, made on first use; NULL after exit or without memory. */
static struct tty_audit_buf *tty_audit_buf_get(void)
{
	struct tty_audit_buf *buf = tty_audit_buf_ref();

	if (buf)
		return buf;
	if (READ_ONCE(current->signal->tty_audit_buf) == exit_marker)
		return nullptr;

	buf = tty_audit_buf_alloc();
	if (!buf) {
		audit_log_lost("out of memory in TTY auditing");
		return nullptr;
	}
	/* Another thread of the group may have installed one meanwhile. */
	struct tty_audit_buf *old = cmpxchg(&current->signal->tty_audit_buf, nullptr, buf);
	if (old) {
		tty_audit_buf_free(buf);
		return IS_ERR(old) ? nullptr : old;
	}
	return buf;
}

static dev_t tty_audit_dev(struct tty_struct *tty)
{
	return MKDEV(tty->driver->major, tty->driver->minor_start) + tty->index;
}

extern "C" {

void tty_audit_fork(struct signal_struct *sig)
{
	sig->audit_tty = current->signal->audit_tty;
	sig->tty_audit_buf = nullptr;
}

void tty_audit_exit(void)
{
	struct tty_audit_buf *buf = xchg(&current->signal->tty_audit_buf, exit_marker);

	if (!buf || IS_ERR(buf))
		return;
	{
		nv::guard<struct mutex> g(&buf->mutex);
		tty_audit_buf_push(buf);
	}
	tty_audit_buf_free(buf);
}

void tty_audit_add_data(struct tty_struct *tty, const void *data, size_t size)
{
	unsigned int audit_tty = READ_ONCE(current->signal->audit_tty);

	if (!(audit_tty & AUDIT_TTY_ENABLE) || !size)
		return;
	/* What a master reads is the other side's output, not typed input. */
	if (tty->driver->type == TTY_DRV_TYPE_PTY && tty->driver->subtype == PTY_SUBTYPE_MASTER)
		return;
	if (!(audit_tty & AUDIT_TTY_LOG_PASSWD) && L_ICANON(tty) && !L_ECHO(tty))
		return;

	struct tty_audit_buf *buf = tty_audit_buf_get();
	if (!buf)
		return;

	nv::guard<struct mutex> g(&buf->mutex);
	dev_t dev = tty_audit_dev(tty);
	unsigned int icanon = L_ICANON(tty) ? 1 : 0;
	if (buf->dev != dev || buf->icanon != icanon) {
		tty_audit_buf_push(buf);
		buf->dev = dev;
		buf->icanon = icanon;
	}
	const auto *p = static_cast<const unsigned char *>(data);
	do {
		size_t run = min_t(size_t, TTY_AUDIT_BUF_SIZE - buf->valid, size);
		memcpy(buf->data + buf->valid, p, run);
		buf->valid += run;
		p += run;
		size -= run;
		if (buf->valid == TTY_AUDIT_BUF_SIZE)
			tty_audit_buf_push(buf);
	} while (size != 0);
}

int tty_audit_push(void)
{
	if (!(READ_ONCE(current->signal->audit_tty) & AUDIT_TTY_ENABLE))
		return -EPERM;

	struct tty_audit_buf *buf = tty_audit_buf_ref();
	if (buf) {
		nv::guard<struct mutex> g(&buf->mutex);
		tty_audit_buf_push(buf);
	}
	return 0;
}

void tty_audit_tiocsti(struct tty_struct *tty, char ch)
{
	if (tty_audit_push() == -EPERM)
		return;
	if (audit_enabled) {
		unsigned char c = (unsigned char)ch;
		tty_audit_log("ioctl=TIOCSTI", tty_audit_dev(tty), &c, 1);
	}
}

} /* extern "C" */
