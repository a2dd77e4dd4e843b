// SPDX-License-Identifier: GPL-2.0
/*
 * The global tty_mutex and the per-terminal lock.
 *
 * tty_lock takes a terminal reference and then the terminal's legacy_mutex;
 * tty_unlock releases both, so the last unlock may queue the terminal's
 * release. A terminal whose magic is wrong is warned about and left alone.
 */
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/mutex.h>
#include <norva/tty.h>

DEFINE_MUTEX(tty_mutex);
EXPORT_SYMBOL(tty_mutex);

/*
 * The analysis cannot follow the checks below: on a bad magic the lock is
 * neither taken nor released (and a warning says so).
 */
void tty_lock(struct tty_struct *tty) __no_thread_safety_analysis
{
	if (WARN(tty->magic != TTY_MAGIC, "L Bad %p\n", tty))
		return;
	tty_kref_get(tty);
	mutex_lock(&tty->legacy_mutex);
}
EXPORT_SYMBOL(tty_lock);

int tty_lock_interruptible(struct tty_struct *tty) __no_thread_safety_analysis
{
	int ret;

	if (WARN(tty->magic != TTY_MAGIC, "L Bad %p\n", tty))
		return -EIO;
	tty_kref_get(tty);
	ret = mutex_lock_interruptible(&tty->legacy_mutex);
	if (ret)
		tty_kref_put(tty);
	return ret;
}

void tty_unlock(struct tty_struct *tty) __no_thread_safety_analysis
{
	if (WARN(tty->magic != TTY_MAGIC, "U Bad %p\n", tty))
		return;
	mutex_unlock(&tty->legacy_mutex);
	tty_kref_put(tty);
}
EXPORT_SYMBOL(tty_unlock);

/* The slave of a pty master, locked after the master; a terminal that is its own link is not. */
void tty_lock_slave(struct tty_struct *tty) __no_thread_safety_analysis
{
	if (tty && tty != tty->link)
		tty_lock(tty);
}

void tty_unlock_slave(struct tty_struct *tty) __no_thread_safety_analysis
{
	if (tty && tty != tty->link)
		tty_unlock(tty);
}

/* Lock-debugging subclasses have no effect in this system. */
void tty_set_lock_subclass(struct tty_struct *tty) {}
