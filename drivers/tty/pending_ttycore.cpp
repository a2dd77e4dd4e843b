// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-ins for the terminal objects, open and release, and the line
 * disciplines, which are being built beside this code. Until they land no
 * terminal can be created, so none of these is reached with a terminal;
 * each gives the answer for "no terminal, no discipline".
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/kdev_t.h>
#include <norva/tty.h>

extern "C" {

__weak int tty_open(struct inode *inode, struct file *filp)
{
	return -ENODEV;
}

__weak int tty_release(struct inode *inode, struct file *filp)
{
	return 0;
}

__weak int tty_paranoia_check(struct tty_struct *tty, struct inode *inode, const char *routine)
{
	return 1;
}

__weak int check_tty_count(struct tty_struct *tty, const char *routine)
{
	return 0;
}

__weak const char *tty_name(const struct tty_struct *tty)
{
	return tty ? tty->name : "NULL tty";
}

__weak const char *tty_driver_name(const struct tty_struct *tty)
{
	return tty && tty->driver ? tty->driver->name : "";
}

__weak dev_t tty_devnum(struct tty_struct *tty)
{
	return MKDEV(tty->driver->major, tty->driver->minor_start) + tty->index;
}

__weak void tty_kref_put(struct tty_struct *tty) {}

__weak void tty_lock(struct tty_struct *tty) __no_thread_safety_analysis {}

__weak void tty_unlock(struct tty_struct *tty) __no_thread_safety_analysis {}

__weak int tty_standard_install(struct tty_driver *driver, struct tty_struct *tty)
{
	return -ENOSYS;
}

__weak struct device *tty_register_device_attr(struct tty_driver *driver, unsigned index,
					       struct device *device, void *drvdata,
					       const struct attribute_group **attr_grp)
{
	return (struct device *)ERR_PTR(-ENOSYS);
}

__weak void tty_unregister_device(struct tty_driver *driver, unsigned index) {}

__weak struct tty_ldisc *tty_ldisc_ref_wait(struct tty_struct *tty)
{
	return NULL;
}

__weak struct tty_ldisc *tty_ldisc_ref(struct tty_struct *tty)
{
	return NULL;
}

__weak void tty_ldisc_deref(struct tty_ldisc *ld) {}

__weak void tty_ldisc_flush(struct tty_struct *tty) {}

__weak void tty_ldisc_hangup(struct tty_struct *tty, bool reinit) {}

__weak int tty_set_ldisc(struct tty_struct *tty, int disc)
{
	return -ENOSYS;
}

} /* extern "C" */
