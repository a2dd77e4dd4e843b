// SPDX-License-Identifier: GPL-2.0
/*
 * Terminal settings: the operations through which the core and the
 * disciplines reach the driver (room, buffered count, flush, throttling,
 * draining), applying a settings record with its locked bits, the settings
 * and flow ioctls in their termios2, termios and termio forms, and the
 * discipline ioctl fallback.
 */
#include <norva/bug.h>
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/mutex.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/stddef.h>
#include <norva/string.h>
#include <norva/tty.h>
#include <norva/tty_driver.h>
#include <norva/tty_ldisc.h>
#include <norva/uaccess.h>
#include <norva/wait.h>

extern "C" int tty_chars_in_buffer(struct tty_struct *tty)
{
	if (tty->ops->chars_in_buffer)
		return tty->ops->chars_in_buffer(tty);
	return 0;
}
EXPORT_SYMBOL(tty_chars_in_buffer);

extern "C" int tty_write_room(struct tty_struct *tty)
{
	if (tty->ops->write_room)
		return tty->ops->write_room(tty);
	return 2048;
}
EXPORT_SYMBOL(tty_write_room);

extern "C" void tty_driver_flush_buffer(struct tty_struct *tty)
{
	if (tty->ops->flush_buffer)
		tty->ops->flush_buffer(tty);
}
EXPORT_SYMBOL(tty_driver_flush_buffer);

/* Stops (throttle) or restarts the driver's input; the driver hears only of a change. */
static void throttle_set(struct tty_struct *tty, bool throttle) __requires(tty->termios_rwsem)
{
	bool was = throttle ? test_and_set_bit(TTY_FLAG_THROTTLED, &tty->flags)
			    : test_and_clear_bit(TTY_FLAG_THROTTLED, &tty->flags);
	void (*op)(struct tty_struct *) = throttle ? tty->ops->throttle : tty->ops->unthrottle;

	if (was != throttle && op)
		op(tty);
}

extern "C" void tty_throttle(struct tty_struct *tty)
{
	down_write(&tty->termios_rwsem);
	throttle_set(tty, true);
	tty->flow_change = TTY_FLOW_NO_CHANGE;
	up_write(&tty->termios_rwsem);
}
EXPORT_SYMBOL(tty_throttle);

extern "C" void tty_unthrottle(struct tty_struct *tty)
{
	down_write(&tty->termios_rwsem);
	throttle_set(tty, false);
	tty->flow_change = TTY_FLOW_NO_CHANGE;
	up_write(&tty->termios_rwsem);
}
EXPORT_SYMBOL(tty_unthrottle);

/*
 * The discipline's race-safe form: 0 when done or nothing to do, 1 when
 * flow_change no longer asks for this change (a concurrent one): retry.
 */
static int throttle_safe(struct tty_struct *tty, bool throttle)
{
	nv::guard<struct mutex> g(&tty->throttle_mutex);

	if (!!test_bit(TTY_FLAG_THROTTLED, &tty->flags) == throttle)
		return 0;
	if (tty->flow_change != (throttle ? TTY_THROTTLE_SAFE : TTY_UNTHROTTLE_SAFE))
		return 1;
	if (throttle)
		set_bit(TTY_FLAG_THROTTLED, &tty->flags);
	else
		clear_bit(TTY_FLAG_THROTTLED, &tty->flags);
	void (*op)(struct tty_struct *) = throttle ? tty->ops->throttle : tty->ops->unthrottle;
	if (op)
		op(tty);
	return 0;
}

extern "C" int tty_throttle_safe(struct tty_struct *tty)
{
	return throttle_safe(tty, true);
}
EXPORT_SYMBOL(tty_throttle_safe);

extern "C" int tty_unthrottle_safe(struct tty_struct *tty)
{
	return throttle_safe(tty, false);
}
EXPORT_SYMBOL(tty_unthrottle_safe);

extern "C" void tty_wait_until_sent(struct tty_struct *tty, long timeout)
{
	if (!timeout)
		timeout = MAX_SCHEDULE_TIMEOUT;

	/* Interruptible and timed: the jiffies left (at least 1), 0 on timeout, or -ERESTARTSYS. */
	if (!___wait_cond_timeout_outer(!tty_chars_in_buffer(tty), timeout))
		timeout = ___wait_event(tty->write_wait, ___wait_cond_timeout(!tty_chars_in_buffer(tty)),
					ST_SLEEP, 0, timeout, __ret = schedule_timeout(__ret));
	if (timeout <= 0)
		return;
	if (timeout == MAX_SCHEDULE_TIMEOUT)
		timeout = 0;
	if (tty->ops->wait_until_sent)
		tty->ops->wait_until_sent(tty, timeout);
}
EXPORT_SYMBOL(tty_wait_until_sent);

/* The control-flag bits a driver without set_termios lets the user change. */
#define TERMIOS_SOFT_CFLAGS (HUPCL | CREAD | CLOCAL)

extern "C" void tty_termios_copy_hw(struct ktermios *new_termios, const struct ktermios *old)
{
	new_termios->c_cflag &= TERMIOS_SOFT_CFLAGS;
	new_termios->c_cflag |= (old->c_cflag & ~TERMIOS_SOFT_CFLAGS);
	new_termios->c_ispeed = old->c_ispeed;
	new_termios->c_ospeed = old->c_ospeed;
}
EXPORT_SYMBOL(tty_termios_copy_hw);

extern "C" int tty_termios_hw_change(const struct ktermios *a, const struct ktermios *b)
{
	if (a->c_ispeed != b->c_ispeed || a->c_ospeed != b->c_ospeed)
		return 1;
	if ((a->c_cflag ^ b->c_cflag) & ~TERMIOS_SOFT_CFLAGS)
		return 1;
	return 0;
}
EXPORT_SYMBOL(tty_termios_hw_change);

/* Bits set in the lock mask keep their old values. */
static void unset_locked_termios(struct tty_struct *tty, const struct ktermios *old)
	__requires(tty->termios_rwsem)
{
	struct ktermios *termios = &tty->termios;
	const struct ktermios *locked = &tty->termios_locked;

#define NOSET_MASK(x, y, z) (x = ((x) & ~(z)) | ((y) & (z)))
	NOSET_MASK(termios->c_iflag, old->c_iflag, locked->c_iflag);
	NOSET_MASK(termios->c_oflag, old->c_oflag, locked->c_oflag);
	NOSET_MASK(termios->c_cflag, old->c_cflag, locked->c_cflag);
	NOSET_MASK(termios->c_lflag, old->c_lflag, locked->c_lflag);
#undef NOSET_MASK
	termios->c_line = locked->c_line ? old->c_line : termios->c_line;
	for (int i = 0; i < NCCS; i++)
		termios->c_cc[i] = locked->c_cc[i] ? old->c_cc[i] : termios->c_cc[i];
	/* the speeds cannot be locked */
}

static inline bool is_pty_master(struct tty_struct *tty)
{
	return tty->driver->type == TTY_DRV_TYPE_PTY && tty->driver->subtype == PTY_SUBTYPE_MASTER;
}

extern "C" int tty_set_termios(struct tty_struct *tty, struct ktermios *new_termios)
{
	struct ktermios old_termios;
	struct tty_ldisc *ld;

	/* A master's settings are its slave's: callers redirect. */
	WARN_ON(is_pty_master(tty));

	down_write(&tty->termios_rwsem);
	old_termios = tty->termios;
	tty->termios = *new_termios;
	unset_locked_termios(tty, &old_termios);

	if (tty->ops->set_termios)
		tty->ops->set_termios(tty, &old_termios);
	else
		tty_termios_copy_hw(&tty->termios, &old_termios);

	ld = tty_ldisc_ref(tty);
	if (ld) {
		if (ld->ops->set_termios)
			ld->ops->set_termios(tty, &old_termios);
		tty_ldisc_deref(ld);
	}
	up_write(&tty->termios_rwsem);
	return 0;
}
EXPORT_SYMBOL_GPL(tty_set_termios);

/* The kernel's settings record has the termios2 layout, so the two convert by copy. */
static_assert(sizeof(struct ktermios) == sizeof(struct termios2) &&
	      offsetof(struct ktermios, c_ispeed) == offsetof(struct termios2, c_ispeed));

static void termios_from_termios2(struct ktermios *k, const struct termios2 *u)
{
	memcpy(k, u, sizeof(*k));
}

static void termios2_from_termios(struct termios2 *u, const struct ktermios *k)
{
	memcpy(u, k, sizeof(*u));
}

/* 0, or -EFAULT. */
static int user_termios_to_kernel_termios(struct ktermios *k, const void __user *u, int opt)
{
	if (opt & TERMIOS_OPT_TERMIO) {
		struct termio v;

		if (copy_from_user(&v, u, sizeof(v)))
			return -EFAULT;
		/* Only the low halves of the flags and c_cc 0-7 change. */
		k->c_iflag = (k->c_iflag & 0xffff0000) | v.c_iflag;
		k->c_oflag = (k->c_oflag & 0xffff0000) | v.c_oflag;
		k->c_cflag = (k->c_cflag & 0xffff0000) | v.c_cflag;
		k->c_lflag = (k->c_lflag & 0xffff0000) | v.c_lflag;
		k->c_line = v.c_line;
		memcpy(k->c_cc, v.c_cc, NCC);
		return 0;
	}

	struct termios2 v;

	if (opt & TERMIOS_OPT_OLD) {
		if (copy_from_user(&v, u, sizeof(struct termios)))
			return -EFAULT;
		v.c_ispeed = k->c_ispeed;
		v.c_ospeed = k->c_ospeed;
	} else if (copy_from_user(&v, u, sizeof(v))) {
		return -EFAULT;
	}
	termios_from_termios2(k, &v);
	return 0;
}

static int kernel_termios_to_user(void __user *u, const struct ktermios *k, size_t size)
{
	struct termios2 v;

	termios2_from_termios(&v, k);
	return copy_to_user(u, &v, size) ? -EFAULT : 0;
}

static int kernel_termios_to_user_termio(void __user *u, const struct ktermios *k)
{
	struct termio v;

	memset(&v, 0, sizeof(v));
	v.c_iflag = k->c_iflag;
	v.c_oflag = k->c_oflag;
	v.c_cflag = k->c_cflag;
	v.c_lflag = k->c_lflag;
	v.c_line = k->c_line;
	memcpy(v.c_cc, k->c_cc, NCC);
	return copy_to_user(u, &v, sizeof(v)) ? -EFAULT : 0;
}

/* Flushes the discipline's pending input, when a reference can be had at once. */
static void flush_ldisc_input(struct tty_struct *tty)
{
	struct tty_ldisc *ld = tty_ldisc_ref(tty);

	if (ld) {
		if (ld->ops->flush_buffer)
			ld->ops->flush_buffer(tty);
		tty_ldisc_deref(ld);
	}
}

static int set_termios(struct tty_struct *tty, void __user *arg, int opt)
{
	struct ktermios tmp_termios;
	int retval = tty_check_change(tty);

	if (retval)
		return retval;

	down_read(&tty->termios_rwsem);
	tmp_termios = tty->termios;
	up_read(&tty->termios_rwsem);

	if (user_termios_to_kernel_termios(&tmp_termios, arg, opt))
		return -EFAULT;

	/* A code other than BOTHER gives the speed it stands for. */
	tmp_termios.c_ispeed = tty_termios_input_baud_rate(&tmp_termios);
	tmp_termios.c_ospeed = tty_termios_baud_rate(&tmp_termios);

	if (opt & TERMIOS_OPT_FLUSH)
		flush_ldisc_input(tty);

	if (opt & TERMIOS_OPT_WAIT) {
		tty_wait_until_sent(tty, 0);
		if (signal_pending(current))
			return -ERESTARTSYS;
	}

	tty_set_termios(tty, &tmp_termios);
	return 0;
}

static int set_termiox(struct tty_struct *tty, void __user *arg, int opt)
{
	struct termiox tnew;

	if (tty->termiox == NULL)
		return -EINVAL;
	if (copy_from_user(&tnew, arg, sizeof(struct termiox)))
		return -EFAULT;

	if (opt & TERMIOS_OPT_FLUSH)
		flush_ldisc_input(tty);
	if (opt & TERMIOS_OPT_WAIT) {
		tty_wait_until_sent(tty, 0);
		if (signal_pending(current))
			return -ERESTARTSYS;
	}
	down_write(&tty->termios_rwsem);
	if (tty->ops->set_termiox)
		tty->ops->set_termiox(tty, &tnew);
	up_write(&tty->termios_rwsem);
	return 0;
}

static int get_termiox(struct tty_struct *tty, void __user *arg)
{
	struct termiox tmp;

	if (tty->termiox == NULL)
		return -EINVAL;
	down_read(&tty->termios_rwsem);
	tmp = *tty->termiox;
	up_read(&tty->termios_rwsem);
	return copy_to_user(arg, &tmp, sizeof(tmp)) ? -EFAULT : 0;
}

/* -EINVAL when the driver refused the change of CLOCAL. */
static int tty_change_softcar(struct tty_struct *tty, int arg)
{
	int ret = 0;
	tcflag_t bit = arg ? CLOCAL : 0;
	struct ktermios old;

	down_write(&tty->termios_rwsem);
	old = tty->termios;
	tty->termios.c_cflag &= ~CLOCAL;
	tty->termios.c_cflag |= bit;
	if (tty->ops->set_termios)
		tty->ops->set_termios(tty, &old);
	if ((tty->termios.c_cflag & CLOCAL) != bit)
		ret = -EINVAL;
	up_write(&tty->termios_rwsem);
	return ret;
}

static int get_user_int(int *val, unsigned long arg)
{
	return copy_from_user(val, (const void __user *)arg, sizeof(*val)) ? -EFAULT : 0;
}

static int put_user_int(int val, unsigned long arg)
{
	return copy_to_user((void __user *)arg, &val, sizeof(val)) ? -EFAULT : 0;
}

extern "C" int tty_mode_ioctl(struct tty_struct *tty, struct file *file, unsigned int cmd,
			      unsigned long arg)
{
	struct tty_struct *real_tty;
	void __user *p = (void __user *)arg;
	struct ktermios kterm;
	int ret;

	/* A master's settings are its slave's. */
	if (is_pty_master(tty))
		real_tty = tty->link;
	else
		real_tty = tty;

	switch (cmd) {
	case TCGETS:
	case TCGETS2:
		down_read(&real_tty->termios_rwsem);
		kterm = real_tty->termios;
		up_read(&real_tty->termios_rwsem);
		return kernel_termios_to_user(p, &kterm,
					      cmd == TCGETS ? sizeof(struct termios) : sizeof(struct termios2));
	case TCSETSF:
		return set_termios(real_tty, p, TERMIOS_OPT_FLUSH | TERMIOS_OPT_WAIT | TERMIOS_OPT_OLD);
	case TCSETSW:
		return set_termios(real_tty, p, TERMIOS_OPT_WAIT | TERMIOS_OPT_OLD);
	case TCSETS:
		return set_termios(real_tty, p, TERMIOS_OPT_OLD);
	case TCSETSF2:
		return set_termios(real_tty, p, TERMIOS_OPT_FLUSH | TERMIOS_OPT_WAIT);
	case TCSETSW2:
		return set_termios(real_tty, p, TERMIOS_OPT_WAIT);
	case TCSETS2:
		return set_termios(real_tty, p, 0);
	case TCGETA:
		down_read(&real_tty->termios_rwsem);
		kterm = real_tty->termios;
		up_read(&real_tty->termios_rwsem);
		return kernel_termios_to_user_termio(p, &kterm);
	case TCSETAF:
		return set_termios(real_tty, p, TERMIOS_OPT_FLUSH | TERMIOS_OPT_WAIT | TERMIOS_OPT_TERMIO);
	case TCSETAW:
		return set_termios(real_tty, p, TERMIOS_OPT_WAIT | TERMIOS_OPT_TERMIO);
	case TCSETA:
		return set_termios(real_tty, p, TERMIOS_OPT_TERMIO);
	case TIOCGLCKTRMIOS:
		down_read(&real_tty->termios_rwsem);
		kterm = real_tty->termios_locked;
		up_read(&real_tty->termios_rwsem);
		return kernel_termios_to_user(p, &kterm, sizeof(struct termios));
	case TIOCSLCKTRMIOS:
		if (!capable(CAP_SYS_ADMIN))
			return -EPERM;
		down_read(&real_tty->termios_rwsem);
		kterm = real_tty->termios_locked;
		up_read(&real_tty->termios_rwsem);
		/* The old form carries no speeds: the locked record keeps its own. */
		if (user_termios_to_kernel_termios(&kterm, p, TERMIOS_OPT_OLD))
			return -EFAULT;
		down_write(&real_tty->termios_rwsem);
		real_tty->termios_locked = kterm;
		up_write(&real_tty->termios_rwsem);
		return 0;
	case TCGETX:
		return get_termiox(real_tty, p);
	case TCSETX:
		return set_termiox(real_tty, p, 0);
	case TCSETXW:
		return set_termiox(real_tty, p, TERMIOS_OPT_WAIT);
	case TCSETXF:
		return set_termiox(real_tty, p, TERMIOS_OPT_FLUSH);
	case TIOCGSOFTCAR:
		down_read(&real_tty->termios_rwsem);
		ret = (real_tty->termios.c_cflag & CLOCAL) ? 1 : 0;
		up_read(&real_tty->termios_rwsem);
		return put_user_int(ret, arg);
	case TIOCSSOFTCAR: {
		int val;

		if (get_user_int(&val, arg))
			return -EFAULT;
		return tty_change_softcar(real_tty, val);
	}
	default:
		return -ENOIOCTLCMD;
	}
}
EXPORT_SYMBOL_GPL(tty_mode_ioctl);

/* Caller holds a discipline reference. */
extern "C" int __tty_perform_flush(struct tty_struct *tty, unsigned long arg)
{
	struct tty_ldisc *ld = tty->ldisc;

	switch (arg) {
	case TCIFLUSH:
		if (ld && ld->ops->flush_buffer)
			ld->ops->flush_buffer(tty);
		tty_unthrottle(tty);
		break;
	case TCIOFLUSH:
		if (ld && ld->ops->flush_buffer)
			ld->ops->flush_buffer(tty);
		tty_unthrottle(tty);
		tty_driver_flush_buffer(tty);
		break;
	case TCOFLUSH:
		tty_driver_flush_buffer(tty);
		break;
	default:
		return -EINVAL;
	}
	return 0;
}

extern "C" int tty_perform_flush(struct tty_struct *tty, unsigned long arg)
{
	struct tty_ldisc *ld;
	int retval = tty_check_change(tty);

	if (retval)
		return retval;

	ld = tty_ldisc_ref_wait(tty);
	retval = __tty_perform_flush(tty, arg);
	if (ld)
		tty_ldisc_deref(ld);
	return retval;
}
EXPORT_SYMBOL_GPL(tty_perform_flush);

extern "C" int n_tty_ioctl_helper(struct tty_struct *tty, struct file *file, unsigned int cmd,
				  unsigned long arg)
{
	int retval;

	switch (cmd) {
	case TCXONC:
		retval = tty_check_change(tty);
		if (retval)
			return retval;
		switch (arg) {
		case TCOOFF: {
			nv::guard<spinlock_t, nv::irq> g(&tty->flow_lock);
			if (!tty->flow_stopped) {
				tty->flow_stopped = 1;
				__stop_tty(tty);
			}
			break;
		}
		case TCOON: {
			nv::guard<spinlock_t, nv::irq> g(&tty->flow_lock);
			if (tty->flow_stopped) {
				tty->flow_stopped = 0;
				__start_tty(tty);
			}
			break;
		}
		case TCIOFF:
			if (STOP_CHAR(tty))
				return tty_send_xchar(tty, STOP_CHAR(tty));
			break;
		case TCION:
			if (START_CHAR(tty))
				return tty_send_xchar(tty, START_CHAR(tty));
			break;
		default:
			return -EINVAL;
		}
		return 0;
	case TCFLSH:
		retval = tty_check_change(tty);
		if (retval)
			return retval;
		return __tty_perform_flush(tty, arg);
	default:
		/* Try the mode commands. */
		return tty_mode_ioctl(tty, file, cmd, arg);
	}
}
EXPORT_SYMBOL(n_tty_ioctl_helper);
