// SPDX-License-Identifier: GPL-2.0
/*
 * The memory character devices of major 1: the sinks and sources "null",
 * "zero" and "full". The start-up that registers them also starts the TTY
 * layer. Minors whose operations are not built ("mem", "port", "random",
 * "urandom", "kmsg") open as a minor without operations does: -ENXIO.
 */
#include <norva/capability.h>
#include <norva/cdev.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/kdev_t.h>
#include <norva/mm.h>
#include <uapi/norva/mman.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/shmem_fs.h>
#include <norva/tty.h>
#include <norva/uio.h>

#define MEM_MAJOR 1

static ssize_t read_null(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	return 0;
}

static ssize_t write_null(struct file *file, const char __user *buf, size_t count, loff_t *ppos)
{
	return count;
}

static ssize_t read_iter_null(struct kiocb *iocb, struct iov_iter *to)
{
	return 0;
}

static ssize_t write_iter_null(struct kiocb *iocb, struct iov_iter *from)
{
	size_t count = iov_iter_count(from);

	iov_iter_advance(from, count);
	return count;
}

static loff_t null_lseek(struct file *file, loff_t offset, int orig)
{
	return file->f_pos = 0;
}

static ssize_t read_iter_zero(struct kiocb *iocb, struct iov_iter *iter)
{
	size_t written = 0;

	while (iov_iter_count(iter)) {
		size_t chunk = iov_iter_count(iter), n;

		if (chunk > PAGE_SIZE)
			chunk = PAGE_SIZE;
		n = iov_iter_zero(chunk, iter);
		if (!n && iov_iter_count(iter))
			return written ? written : -EFAULT;
		written += n;
		if (signal_pending(current))
			return written ? written : -ERESTARTSYS;
		cond_resched();
	}
	return written;
}

static int mmap_zero(struct file *file, struct vm_area_struct *vma)
{
	if (vma->vm_flags & VM_SHARED)
		return shmem_zero_setup(vma);
	vma_set_anonymous(vma);
	return 0;
}

static unsigned long get_unmapped_area_zero(struct file *file, unsigned long addr,
					    unsigned long len, unsigned long pgoff,
					    unsigned long flags)
{
	if (flags & MAP_SHARED)
		return shmem_get_unmapped_area(nullptr, addr, len, pgoff, flags);
	return current->mm->get_unmapped_area(file, addr, len, pgoff, flags);
}

static ssize_t write_full(struct file *file, const char __user *buf, size_t count, loff_t *ppos)
{
	return -ENOSPC;
}

static const struct file_operations null_fops = {
	.llseek = null_lseek,
	.read = read_null,
	.write = write_null,
	.read_iter = read_iter_null,
	.write_iter = write_iter_null,
};

static const struct file_operations zero_fops = {
	.llseek = null_lseek,
	.write = write_null,
	.read_iter = read_iter_zero,
	.write_iter = write_iter_null,
	.mmap = mmap_zero,
	.get_unmapped_area = get_unmapped_area_zero,
};

static const struct file_operations full_fops = {
	.llseek = null_lseek,
	.write = write_full,
	.read_iter = read_iter_zero,
};

struct memdev {
	const char *name;
	umode_t mode;
	const struct file_operations *fops;
	fmode_t fmode;
};

/* Indexed by minor; an entry without a name is no device. */
static const struct memdev devlist[] = {
	{ nullptr, 0, nullptr, 0 },
	{ "mem", 0, nullptr, 0 },
	{ nullptr, 0, nullptr, 0 },
	{ "null", 0666, &null_fops, 0 },
	{ "port", 0, nullptr, 0 },
	{ "zero", 0666, &zero_fops, 0 },
	{ nullptr, 0, nullptr, 0 },
	{ "full", 0666, &full_fops, 0 },
	{ "random", 0666, nullptr, 0 },
	{ "urandom", 0666, nullptr, 0 },
	{ nullptr, 0, nullptr, 0 },
	{ "kmsg", 0644, nullptr, 0 },
};

static int memory_open(struct inode *inode, struct file *filp)
{
	unsigned int minor = iminor(inode);
	const struct memdev *dev;

	if (minor >= ARRAY_SIZE(devlist))
		return -ENXIO;
	dev = &devlist[minor];
	if (!dev->fops)
		return -ENXIO;
	filp->f_op = dev->fops;
	filp->f_mode |= dev->fmode;
	if (dev->fops->open)
		return dev->fops->open(inode, filp);
	return 0;
}

static const struct file_operations memory_fops = {
	.llseek = noop_llseek,
	.open = memory_open,
};

static char *mem_devnode(struct device *dev, umode_t *mode)
{
	if (mode && devlist[MINOR(dev->devt)].mode)
		*mode = devlist[MINOR(dev->devt)].mode;
	return nullptr;
}

static struct class_ *mem_class;

static int __init chr_dev_init(void)
{
	if (register_chrdev(MEM_MAJOR, "mem", &memory_fops))
		printk("unable to get major %d for memory devs\n", MEM_MAJOR);

	mem_class = class_create(THIS_MODULE, "mem");
	if (IS_ERR(mem_class))
		return PTR_ERR(mem_class);
	mem_class->devnode = mem_devnode;
	for (unsigned int minor = 1; minor < ARRAY_SIZE(devlist); minor++) {
		if (!devlist[minor].name)
			continue;
		device_create(mem_class, nullptr, MKDEV(MEM_MAJOR, minor), nullptr, "%s",
			      devlist[minor].name);
	}
	return tty_init();
}
fs_initcall(chr_dev_init);
