// SPDX-License-Identifier: GPL-2.0
/*
 * The misc device layer: major 10, shared by small drivers that register a
 * miscdevice with a fixed minor or a dynamic one, the class "misc", and the
 * list file /proc/misc (newest registration first). misc_mtx serialises
 * registration, removal, every open (the driver's own open included) and
 * the listing.
 */
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/kdev_t.h>
#include <norva/kmod.h>
#include <norva/list.h>
#include <norva/miscdevice.h>
#include <norva/module.h>
#include <norva/mutex.h>
#include <norva/printk.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/cdev.h>

#define DYNAMIC_MINORS 64

static DEFINE_MUTEX(misc_mtx);
static struct list_head misc_list __guarded_by(misc_mtx) = LIST_HEAD_INIT(misc_list);
/* Bit i stands for dynamic minor 63 - i. */
static u64 misc_minors __guarded_by(misc_mtx);
static struct class_ *misc_class;

static void *misc_seq_start(struct seq_file *seq, loff_t *pos) __acquires(misc_mtx)
{
	mutex_lock(&misc_mtx);
	return seq_list_start(&misc_list, *pos);
}

static void *misc_seq_next(struct seq_file *seq, void *v, loff_t *pos) __requires(misc_mtx)
{
	return seq_list_next(v, &misc_list, pos);
}

static void misc_seq_stop(struct seq_file *seq, void *v) __releases(misc_mtx)
{
	mutex_unlock(&misc_mtx);
}

static int misc_seq_show(struct seq_file *seq, void *v)
{
	const struct miscdevice *p = list_entry((struct list_head *)v, struct miscdevice, list);

	seq_printf(seq, "%3i %s\n", p->minor, p->name ? p->name : "");
	return 0;
}

static const struct seq_operations misc_seq_ops = {
	.start = misc_seq_start,
	.stop = misc_seq_stop,
	.next = misc_seq_next,
	.show = misc_seq_show,
};

static struct miscdevice *misc_find(int minor) __requires(misc_mtx)
{
	struct miscdevice *c;

	list_for_each_entry(c, &misc_list, list) {
		if (c->minor == minor)
			return c;
	}
	return nullptr;
}

/* The operations of the device at minor, with a hold on its module; null when none. */
static const struct file_operations *misc_get_fops(int minor, struct miscdevice **cp) __requires(misc_mtx)
{
	struct miscdevice *c = misc_find(minor);

	*cp = c;
	return c && module_ref_get(c->fops->owner) ? c->fops : nullptr;
}

static int misc_open(struct inode *inode, struct file *file)
{
	int minor = iminor(inode);
	struct miscdevice *c;
	const struct file_operations *new_fops;
	int err = 0;

	mutex_lock(&misc_mtx);
	new_fops = misc_get_fops(minor, &c);
	if (!new_fops) {
		/* Nobody answers this minor: perhaps a module does. */
		mutex_unlock(&misc_mtx);
		(void)request_module("char-major-%d-%d", MISC_MAJOR, minor);
		mutex_lock(&misc_mtx);
		new_fops = misc_get_fops(minor, &c);
		if (!new_fops) {
			mutex_unlock(&misc_mtx);
			return -ENODEV;
		}
	}

	/* The driver finds its miscdevice in the file's private data. */
	file->private_data = c;
	if (file->f_op)
		module_ref_put(file->f_op->owner);
	file->f_op = new_fops;
	if (file->f_op->open)
		err = file->f_op->open(inode, file);
	mutex_unlock(&misc_mtx);
	return err;
}

static const struct file_operations misc_fops = {
	.llseek = noop_llseek,
	.open = misc_open,
};

extern "C" int misc_register(struct miscdevice *misc)
{
	bool is_dynamic = (misc->minor == MISC_DYNAMIC_MINOR);
	dev_t dev;
	int i = 0;

	INIT_LIST_HEAD(&misc->list);

	mutex_lock(&misc_mtx);
	if (is_dynamic) {
		while (i < DYNAMIC_MINORS && (misc_minors & (1ULL << i)))
			i++;
		if (i >= DYNAMIC_MINORS) {
			mutex_unlock(&misc_mtx);
			return -EBUSY;
		}
		misc->minor = DYNAMIC_MINORS - i - 1;
		misc_minors |= 1ULL << i;
	} else if (misc_find(misc->minor)) {
		mutex_unlock(&misc_mtx);
		return -EBUSY;
	}

	dev = MKDEV(MISC_MAJOR, misc->minor);
	misc->this_device = device_create_with_groups(misc_class, misc->parent, dev, misc,
						      misc->groups, "%s", misc->name);
	if (IS_ERR(misc->this_device)) {
		int err = PTR_ERR(misc->this_device);

		if (is_dynamic) {
			misc_minors &= ~(1ULL << i);
			misc->minor = MISC_DYNAMIC_MINOR;
		}
		mutex_unlock(&misc_mtx);
		return err;
	}

	list_add(&misc->list, &misc_list);
	mutex_unlock(&misc_mtx);
	return 0;
}
EXPORT_SYMBOL(misc_register);

extern "C" void misc_deregister(struct miscdevice *misc)
{
	int i = DYNAMIC_MINORS - misc->minor - 1;

	if (WARN_ON(list_empty(&misc->list)))
		return;

	mutex_lock(&misc_mtx);
	list_del(&misc->list);
	device_destroy(misc_class, MKDEV(MISC_MAJOR, misc->minor));
	if (i < DYNAMIC_MINORS && i >= 0)
		misc_minors &= ~(1ULL << i);
	mutex_unlock(&misc_mtx);
}
EXPORT_SYMBOL(misc_deregister);

static char *misc_devnode(struct device *dev, umode_t *mode)
{
	struct miscdevice *c = (struct miscdevice *)dev_get_drvdata(dev);

	if (mode && c->mode)
		*mode = c->mode;
	if (c->nodename)
		return kstrdup(c->nodename, GFP_KERNEL);
	return nullptr;
}

static int __init misc_init(void)
{
	struct proc_dir_entry *ret;
	int err;

	ret = proc_create_seq("misc", 0, nullptr, &misc_seq_ops);
	misc_class = class_create(THIS_MODULE, "misc");
	err = PTR_ERR(misc_class);
	if (IS_ERR(misc_class))
		goto fail_remove;

	err = -EIO;
	if (register_chrdev(MISC_MAJOR, "misc", &misc_fops))
		goto fail_printk;
	misc_class->devnode = misc_devnode;
	return 0;

fail_printk:
	pr_err("unable to get major %d for misc devices\n", MISC_MAJOR);
	class_destroy(misc_class);
fail_remove:
	if (ret)
		remove_proc_entry("misc", nullptr);
	return err;
}
subsys_initcall(misc_init);
