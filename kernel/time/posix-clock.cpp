// SPDX-License-Identifier: GPL-2.0
/*
 * Dynamic POSIX clocks: the character-device glue of a driver's clock and
 * the clock calls on a descriptor of its device. A clock stays usable, or
 * safely dead, while its driver goes away: every call holds the clock's
 * rwsem for reading, and unregistration marks it a zombie under the write
 * side, after which only the release of still-open files reaches the
 * driver.
 */
#include "posix-timers.h"

#include <norva/device.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/kdev_t.h>
#include <norva/posix-clock.h>
#include <norva/printk.h>
#include <norva/rwsem.h>
#include <norva/timex.h>
#include <uapi/norva/poll.h>

namespace {

/* The clock read-locked, or NULL for a zombie. */
struct posix_clock *get_posix_clock(struct file *fp) __no_thread_safety_analysis
{
	struct posix_clock *clk = static_cast<struct posix_clock *>(fp->private_data);

	if (!clk)
		return NULL;
	down_read(&clk->rwsem);
	if (!clk->zombie)
		return clk;
	up_read(&clk->rwsem);
	return NULL;
}

void put_posix_clock(struct posix_clock *clk) __no_thread_safety_analysis
{
	up_read(&clk->rwsem);
}

ssize_t posix_clock_read(struct file *fp, char __user *buf, size_t count, loff_t *ppos)
{
	struct posix_clock *clk = get_posix_clock(fp);
	ssize_t err = -EINVAL;

	if (!clk)
		return -ENODEV;
	if (clk->ops.read)
		err = clk->ops.read(clk, fp->f_flags, buf, count);
	put_posix_clock(clk);
	return err;
}

__poll_t posix_clock_poll(struct file *fp, poll_table *wait)
{
	struct posix_clock *clk = get_posix_clock(fp);
	__poll_t result = 0;

	if (!clk)
		return POLLERR;
	if (clk->ops.poll)
		result = clk->ops.poll(clk, fp, wait);
	put_posix_clock(clk);
	return result;
}

long posix_clock_ioctl(struct file *fp, unsigned int cmd, unsigned long arg)
{
	struct posix_clock *clk = get_posix_clock(fp);
	long err = -ENOTTY;

	if (!clk)
		return -ENODEV;
	if (clk->ops.ioctl)
		err = clk->ops.ioctl(clk, cmd, arg);
	put_posix_clock(clk);
	return err;
}

int posix_clock_open(struct inode *inode, struct file *fp)
{
	struct posix_clock *clk = container_of(inode->i_cdev, struct posix_clock, cdev);
	int err;

	down_read(&clk->rwsem);
	if (clk->zombie) {
		err = -ENODEV;
		goto out;
	}
	err = clk->ops.open ? clk->ops.open(clk, fp->f_mode) : 0;
	if (!err) {
		get_device(clk->dev);
		fp->private_data = clk;
	}
out:
	up_read(&clk->rwsem);
	return err;
}

/* Runs for a zombie too, without the rwsem: the driver's release is the one call it still gets. */
int posix_clock_release(struct inode *inode, struct file *fp)
{
	struct posix_clock *clk = static_cast<struct posix_clock *>(fp->private_data);
	int err = 0;

	if (clk->ops.release)
		err = clk->ops.release(clk);
	put_device(clk->dev);
	fp->private_data = NULL;
	return err;
}

const struct file_operations posix_clock_file_operations = {
	.llseek = no_llseek,
	.read = posix_clock_read,
	.poll = posix_clock_poll,
	.unlocked_ioctl = posix_clock_ioctl,
	.open = posix_clock_open,
	.release = posix_clock_release,
};

struct posix_clock_desc {
	struct file *fp;
	struct posix_clock *clk;
};

int get_clock_desc(const clockid_t id, struct posix_clock_desc *cd)
{
	struct file *fp = fget((unsigned int)(~(id >> 3)));
	int err = -EINVAL;

	if (!fp)
		return err;
	if (fp->f_op->open != posix_clock_open || !fp->private_data)
		goto out;
	cd->fp = fp;
	cd->clk = get_posix_clock(fp);
	err = cd->clk ? 0 : -ENODEV;
out:
	if (err)
		fput(fp);
	return err;
}

void put_clock_desc(struct posix_clock_desc *cd)
{
	put_posix_clock(cd->clk);
	fput(cd->fp);
}

int pc_clock_adjtime(clockid_t id, struct timex *tx)
{
	struct posix_clock_desc cd;
	int err = get_clock_desc(id, &cd);

	if (err)
		return err;
	if (!(cd.fp->f_mode & FM_WRITE))
		err = -EACCES;
	else
		err = cd.clk->ops.clock_adjtime ? cd.clk->ops.clock_adjtime(cd.clk, tx) : -EOPNOTSUPP;
	put_clock_desc(&cd);
	return err;
}

/* A reading through the driver's op, which it may not have. */
using pc_read_op = int (*posix_clock_operations::*)(struct posix_clock *pc, struct timespec64 *ts);

int pc_clock_read(clockid_t id, struct timespec64 *ts, pc_read_op op)
{
	struct posix_clock_desc cd;
	int err = get_clock_desc(id, &cd);

	if (err)
		return err;
	err = cd.clk->ops.*op ? (cd.clk->ops.*op)(cd.clk, ts) : -EOPNOTSUPP;
	put_clock_desc(&cd);
	return err;
}

int pc_clock_gettime(clockid_t id, struct timespec64 *ts)
{
	return pc_clock_read(id, ts, &posix_clock_operations::clock_gettime);
}

int pc_clock_getres(clockid_t id, struct timespec64 *ts)
{
	return pc_clock_read(id, ts, &posix_clock_operations::clock_getres);
}

int pc_clock_settime(clockid_t id, const struct timespec64 *ts)
{
	struct posix_clock_desc cd;
	int err = get_clock_desc(id, &cd);

	if (err)
		return err;
	if (!(cd.fp->f_mode & FM_WRITE))
		err = -EACCES;
	else
		err = cd.clk->ops.clock_settime ? cd.clk->ops.clock_settime(cd.clk, ts) : -EOPNOTSUPP;
	put_clock_desc(&cd);
	return err;
}

} /* namespace */

extern "C" {

const struct k_clock clock_posix_dynamic = {
	.clock_getres = pc_clock_getres,
	.clock_set = pc_clock_settime,
	.clock_get = pc_clock_gettime,
	.clock_adj = pc_clock_adjtime,
};

int posix_clock_register(struct posix_clock *clk, struct device *dev)
{
	int err;

	init_rwsem(&clk->rwsem);
	cdev_init(&clk->cdev, &posix_clock_file_operations);
	/* Set before the device goes live, so an open that comes at once finds them. */
	clk->cdev.owner = clk->ops.owner;
	clk->dev = dev;
	err = cdev_device_add(&clk->cdev, dev);
	if (err)
		pr_err("%s unable to add device %d:%d\n", dev_name(dev), MAJOR(dev->devt), MINOR(dev->devt));
	return err;
}
EXPORT_SYMBOL_GPL(posix_clock_register);

void posix_clock_unregister(struct posix_clock *clk)
{
	cdev_device_del(&clk->cdev, clk->dev);
	down_write(&clk->rwsem);
	clk->zombie = true;
	up_write(&clk->rwsem);
	put_device(clk->dev);
}
EXPORT_SYMBOL_GPL(posix_clock_unregister);

} /* extern "C" */
