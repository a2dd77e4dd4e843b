// SPDX-License-Identifier: GPL-2.0
/*
 * Terminal drivers, their lines' character devices and class devices, the
 * mapping of device numbers to drivers and lines, line names, and the two
 * fixed nodes "/dev/tty" (5:0) and "/dev/console" (5:1).
 *
 * tty_drivers lists the registered drivers, newest first, so that a lookup
 * of overlapping ranges finds the driver registered last. The list holds no
 * reference: a driver lives until its last tty_driver_kref_put.
 */
#include <norva/bug.h>
#include <norva/cdev.h>
#include <norva/console.h>
#include <norva/ctype.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kdev_t.h>
#include <norva/kernel.h>
#include <norva/kobject.h>
#include <norva/kstrtox.h>
#include <norva/printk.h>
#include <norva/proc_fs.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/sysfs.h>
#include <norva/tty.h>
#include <uapi/norva/fcntl.h>

#include "tty_core.h"

LIST_HEAD(tty_drivers);

/* The settings drivers copy into init_termios. */
struct ktermios tty_std_termios = {
	.c_iflag = ICRNL | IXON,
	.c_oflag = OPOST | ONLCR,
	.c_cflag = B38400 | CS8 | CREAD | HUPCL,
	.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN,
	.c_line = N_TTY,
	.c_cc = {0x03, 0x1c, 0x7f, 0x15, 0x04, 0x00, 0x01, 0x00, 0x11, 0x13, 0x1a, 0x00, 0x12,
		 0x0f, 0x17, 0x16, 0x00, 0x00, 0x00},
	.c_ispeed = 38400,
	.c_ospeed = 38400,
};
EXPORT_SYMBOL(tty_std_termios);

struct class_ *tty_class;
static struct cdev tty_cdev, console_cdev;
static struct device *consdev; /* "/dev/console", NULL if its creation failed */

const char *tty_name(const struct tty_struct *tty)
{
	if (!tty)
		return "NULL tty";
	return tty->name;
}
EXPORT_SYMBOL(tty_name);

const char *tty_driver_name(const struct tty_struct *tty)
{
	if (!tty || !tty->driver)
		return "";
	return tty->driver->name;
}

int tty_paranoia_check(struct tty_struct *tty, struct inode *inode, const char *routine)
{
	if (!tty) {
		pr_warn("(%d:%d): %s: NULL tty\n", imajor(inode), iminor(inode), routine);
		return 1;
	}
	if (tty->magic != TTY_MAGIC) {
		pr_warn("(%d:%d): %s: bad magic number\n", imajor(inode), iminor(inode), routine);
		return 1;
	}
	return 0;
}

dev_t tty_devnum(struct tty_struct *tty)
{
	return MKDEV(tty->driver->major, tty->driver->minor_start) + tty->index;
}
EXPORT_SYMBOL(tty_devnum);

static int tty_dev_match(struct device *dev, const void *data)
{
	return dev->devt == *(const dev_t *)data;
}

struct device *tty_get_device(struct tty_struct *tty)
{
	dev_t devt = tty_devnum(tty);

	if (!tty_class)
		return nullptr;
	return class_find_device(tty_class, nullptr, &devt, tty_dev_match);
}

/* "%s%c%x": prefix "tty" for a slave, the driver's name for a master. */
static void pty_line_name(struct tty_driver *driver, int index, char *p)
{
	static const char ptychar[] = "pqrstuvwxyzabcde";
	int i = index + driver->name_base;

	sprintf(p, "%s%c%x", driver->subtype == PTY_SUBTYPE_SLAVE ? "tty" : driver->name,
		ptychar[i >> 4 & 0xf], i & 0xf);
}

ssize_t tty_line_name(struct tty_driver *driver, int index, char *p)
{
	if (driver->flags & TTY_DRV_UNNUMBERED_NODE)
		return sprintf(p, "%s", driver->name);
	return sprintf(p, "%s%d", driver->name, index + driver->name_base);
}

struct tty_driver *__tty_alloc_driver(unsigned int lines, struct module *owner,
				      unsigned long flags)
{
	struct tty_driver *driver;
	unsigned int cdevs = 1;
	int err;

	if (!lines || (flags & TTY_DRV_UNNUMBERED_NODE && lines > 1))
		return (struct tty_driver *)ERR_PTR(-EINVAL);

	driver = (struct tty_driver *)kzalloc(sizeof(*driver), GFP_KERNEL);
	if (!driver)
		return (struct tty_driver *)ERR_PTR(-ENOMEM);

	kref_init(&driver->kref);
	driver->magic = TTY_DRIVER_MAGIC;
	driver->num = lines;
	driver->owner = owner;
	driver->flags = flags;

	if (!(flags & TTY_DRV_DEVPTS_MEM)) {
		driver->ttys = (struct tty_struct **)kcalloc(lines, sizeof(*driver->ttys), GFP_KERNEL);
		driver->termios =
			(struct ktermios **)kcalloc(lines, sizeof(*driver->termios), GFP_KERNEL);
		if (!driver->ttys || !driver->termios) {
			err = -ENOMEM;
			goto err_free_all;
		}
	}

	if (!(flags & TTY_DRV_DYNAMIC_ALLOC)) {
		driver->ports = (struct tty_port **)kcalloc(lines, sizeof(*driver->ports), GFP_KERNEL);
		if (!driver->ports) {
			err = -ENOMEM;
			goto err_free_all;
		}
		cdevs = lines;
	}

	driver->cdevs = (struct cdev **)kcalloc(cdevs, sizeof(*driver->cdevs), GFP_KERNEL);
	if (!driver->cdevs) {
		err = -ENOMEM;
		goto err_free_all;
	}

	return driver;
err_free_all:
	kfree(driver->ports);
	kfree(driver->ttys);
	kfree(driver->termios);
	kfree(driver->cdevs);
	kfree(driver);
	return (struct tty_driver *)ERR_PTR(err);
}
EXPORT_SYMBOL(__tty_alloc_driver);

void tty_set_operations(struct tty_driver *driver, const struct tty_operations *op)
{
	driver->ops = op;
}
EXPORT_SYMBOL(tty_set_operations);

static void destruct_tty_driver(struct kref *kref)
{
	struct tty_driver *driver = container_of(kref, struct tty_driver, kref);

	if (driver->flags & TTY_DRV_INSTALLED) {
		for (unsigned int i = 0; i < driver->num; i++) {
			if (driver->termios) {
				kfree(driver->termios[i]);
				driver->termios[i] = nullptr;
			}
			if (!(driver->flags & TTY_DRV_DYNAMIC_DEV))
				tty_unregister_device(driver, i);
		}
		proc_tty_unregister_driver(driver);
		if (driver->flags & TTY_DRV_DYNAMIC_ALLOC)
			cdev_del(driver->cdevs[0]);
	}
	kfree(driver->cdevs);
	kfree(driver->ports);
	kfree(driver->termios);
	kfree(driver->ttys);
	kfree(driver);
}

void tty_driver_kref_put(struct tty_driver *driver)
{
	kref_put(&driver->kref, destruct_tty_driver);
}
EXPORT_SYMBOL(tty_driver_kref_put);

void put_tty_driver(struct tty_driver *driver)
{
	tty_driver_kref_put(driver);
}
EXPORT_SYMBOL(put_tty_driver);

/* The character device of line index (count numbers from dev). */
static int tty_cdev_add(struct tty_driver *driver, dev_t dev, unsigned int index,
			unsigned int count)
{
	int err;

	driver->cdevs[index] = cdev_alloc();
	if (!driver->cdevs[index])
		return -ENOMEM;
	driver->cdevs[index]->ops = &tty_fops;
	driver->cdevs[index]->owner = driver->owner;
	err = cdev_add(driver->cdevs[index], dev, count);
	if (err) {
		kobject_put(&driver->cdevs[index]->kobj);
		driver->cdevs[index] = nullptr;
	}
	return err;
}

static void tty_device_create_release(struct device *dev)
{
	kfree(dev);
}

struct device *tty_register_device_attr(struct tty_driver *driver, unsigned index,
					struct device *device, void *drvdata,
					const struct attribute_group **attr_grp)
{
	char name[64];
	dev_t devt = MKDEV(driver->major, driver->minor_start) + index;
	struct ktermios *tp;
	struct device *dev;
	int retval;

	if (index >= driver->num) {
		pr_err("%s: Attempt to register invalid tty line number (%d)\n", driver->name,
		       (int)index);
		return (struct device *)ERR_PTR(-EINVAL);
	}

	if (driver->type == TTY_DRV_TYPE_PTY)
		pty_line_name(driver, (int)index, name);
	else
		tty_line_name(driver, (int)index, name);

	dev = (struct device *)kzalloc(sizeof(*dev), GFP_KERNEL);
	if (!dev)
		return (struct device *)ERR_PTR(-ENOMEM);

	dev->devt = devt;
	dev->class_ = tty_class;
	dev->parent = device;
	dev->release = tty_device_create_release;
	dev->groups = attr_grp;
	dev_set_drvdata(dev, drvdata);

	device_initialize(dev);
	retval = dev_set_name(dev, "%s", name);
	if (retval)
		goto err_put;

	/* The line's character device exists before user space hears of the node. */
	dev->kobj.uevent_suppress = 1;

	retval = device_add(dev);
	if (retval)
		goto err_put;

	if (!(driver->flags & TTY_DRV_DYNAMIC_ALLOC)) {
		/* A reused minor starts from init_termios. */
		tp = driver->termios[index];
		if (tp) {
			driver->termios[index] = nullptr;
			kfree(tp);
		}

		retval = tty_cdev_add(driver, devt, index, 1);
		if (retval)
			goto err_del;
	}

	dev->kobj.uevent_suppress = 0;
	kobject_uevent(&dev->kobj, KOBJ_ADD);
	return dev;

err_del:
	device_del(dev);
err_put:
	put_device(dev);
	return (struct device *)ERR_PTR(retval);
}
EXPORT_SYMBOL_GPL(tty_register_device_attr);

struct device *tty_register_device(struct tty_driver *driver, unsigned index,
				   struct device *device)
{
	return tty_register_device_attr(driver, index, device, nullptr, nullptr);
}
EXPORT_SYMBOL(tty_register_device);

void tty_unregister_device(struct tty_driver *driver, unsigned index)
{
	device_destroy(tty_class, MKDEV(driver->major, driver->minor_start) + index);
	if (!(driver->flags & TTY_DRV_DYNAMIC_ALLOC)) {
		cdev_del(driver->cdevs[index]);
		driver->cdevs[index] = nullptr;
	}
}
EXPORT_SYMBOL(tty_unregister_device);

int tty_register_driver(struct tty_driver *driver)
{
	int error;
	unsigned int i;
	dev_t dev;
	struct device *d;

	if (!driver->major) {
		error = alloc_chrdev_region(&dev, driver->minor_start, driver->num, driver->name);
		if (!error) {
			driver->major = (int)MAJOR(dev);
			driver->minor_start = (int)MINOR(dev);
		}
	} else {
		dev = MKDEV(driver->major, driver->minor_start);
		error = register_chrdev_region(dev, driver->num, driver->name);
	}
	if (error < 0)
		return error;

	if (driver->flags & TTY_DRV_DYNAMIC_ALLOC) {
		error = tty_cdev_add(driver, dev, 0, driver->num);
		if (error)
			goto err_unreg_char;
	}

	mutex_lock(&tty_mutex);
	list_add(&driver->tty_drivers, &tty_drivers);
	mutex_unlock(&tty_mutex);

	if (!(driver->flags & TTY_DRV_DYNAMIC_DEV)) {
		for (i = 0; i < driver->num; i++) {
			d = tty_register_device(driver, i, nullptr);
			if (IS_ERR(d)) {
				error = (int)PTR_ERR(d);
				goto err_unreg_devs;
			}
		}
	}
	proc_tty_register_driver(driver);
	driver->flags |= TTY_DRV_INSTALLED;
	return 0;

err_unreg_devs:
	while (i-- > 0)
		tty_unregister_device(driver, i);

	mutex_lock(&tty_mutex);
	list_del(&driver->tty_drivers);
	mutex_unlock(&tty_mutex);

	if (driver->flags & TTY_DRV_DYNAMIC_ALLOC) {
		cdev_del(driver->cdevs[0]);
		driver->cdevs[0] = nullptr;
	}
err_unreg_char:
	unregister_chrdev_region(dev, driver->num);
	return error;
}
EXPORT_SYMBOL(tty_register_driver);

int tty_unregister_driver(struct tty_driver *driver)
{
	unregister_chrdev_region(MKDEV(driver->major, driver->minor_start), driver->num);
	mutex_lock(&tty_mutex);
	list_del(&driver->tty_drivers);
	mutex_unlock(&tty_mutex);
	return 0;
}
EXPORT_SYMBOL(tty_unregister_driver);

/* The newest driver whose range holds device, with a new reference. */
static struct tty_driver *get_tty_driver(dev_t device, int *index) __requires(tty_mutex)
{
	struct tty_driver *p;

	list_for_each_entry(p, &tty_drivers, tty_drivers) {
		dev_t base = MKDEV(p->major, p->minor_start);

		if (device < base || device >= base + p->num)
			continue;
		*index = (int)(device - base);
		return tty_driver_kref_get(p);
	}
	return nullptr;
}

struct tty_driver *tty_lookup_driver(dev_t device, struct file *filp, int *index)
{
	struct tty_driver *driver = nullptr;

	switch (device) {
	case MKDEV(4, 0):
		/* The current virtual terminal. */
		if (console_driver) {
			*index = fg_console;
			driver = tty_driver_kref_get(console_driver);
		}
		if (!driver)
			return (struct tty_driver *)ERR_PTR(-ENODEV);
		return driver;
	case MKDEV(5, 1): {
		struct tty_driver *console_drv = console_device(index);

		if (console_drv && filp) {
			driver = tty_driver_kref_get(console_drv);
			/* The console never blocks an open. */
			filp->f_flags |= O_NONBLOCK;
			return driver;
		}
		return (struct tty_driver *)ERR_PTR(-ENODEV);
	}
	default:
		driver = get_tty_driver(device, index);
		if (!driver)
			return (struct tty_driver *)ERR_PTR(-ENODEV);
		return driver;
	}
}

int tty_dev_name_to_number(const char *name, dev_t *number)
{
	struct tty_driver *p;
	int ret;
	int index, prefix_length = 0;
	const char *str;

	for (str = name; *str && !isdigit(*str); str++)
		;
	if (!*str)
		return -EINVAL;

	ret = kstrtoint(str, 10, &index);
	if (ret)
		return ret;

	prefix_length = (int)(str - name);

	nv::guard<struct mutex> g(&tty_mutex);
	list_for_each_entry(p, &tty_drivers, tty_drivers) {
		if (prefix_length == (int)strlen(p->name) &&
		    strncmp(name, p->name, prefix_length) == 0) {
			if (index >= 0 && (unsigned int)index < p->num) {
				*number = MKDEV(p->major, p->minor_start) + index;
				return 0;
			}
		}
	}
	return -ENODEV;
}
EXPORT_SYMBOL_GPL(tty_dev_name_to_number);

/* Nodes 5:0 and 5:2 are open to everyone; every other node keeps the default. */
static char *tty_devnode(struct device *dev, umode_t *mode)
{
	if (!mode)
		return nullptr;
	if (dev->devt == MKDEV(5, 0) || dev->devt == MKDEV(5, 2))
		*mode = 0666;
	return nullptr;
}

static int __init tty_class_init(void)
{
	struct class_ *cls = class_create(THIS_MODULE, "tty");

	if (IS_ERR(cls))
		return (int)PTR_ERR(cls);
	cls->devnode = tty_devnode;
	tty_class = cls;
	return 0;
}
postcore_initcall(tty_class_init);

#define CONS_ACTIVE_MAX 16

static ssize_t show_cons_active(struct device *dev, struct device_attribute *attr, char *buf)
{
	struct console *cs[CONS_ACTIVE_MAX];
	ssize_t count = 0;
	struct console *c;
	int i = 0;

	console_lock();
	for (c = console_drivers; c; c = c->next) {
		if (!c->device)
			continue;
		if (!c->write)
			continue;
		if ((c->flags & CONSOLE_FLAG_ENABLED) == 0)
			continue;
		cs[i++] = c;
		if (i >= CONS_ACTIVE_MAX)
			break;
	}
	while (i--) {
		int index = cs[i]->index;
		struct tty_driver *drv = cs[i]->device(cs[i], &index);

		/* Unresolved virtual-terminal consoles (tty0) print their own name. */
		if (drv && (cs[i]->index > 0 || drv->major != 4))
			count += tty_line_name(drv, index, buf + count);
		else
			count += sprintf(buf + count, "%s%d", cs[i]->name, cs[i]->index);

		count += sprintf(buf + count, "%c", i ? ' ' : '\n');
	}
	console_unlock();
	return count;
}
static DEVICE_ATTR(active, 0444, show_cons_active, nullptr);

static struct attribute *cons_dev_attrs[] = {
	&dev_attr_active.attr,
	nullptr,
};
ATTRIBUTE_GROUPS(cons_dev);

void console_sysfs_notify(void)
{
	if (consdev)
		sysfs_notify(&consdev->kobj, nullptr, "active");
}

/* Called once during boot by the set-up of the memory and miscellaneous devices. */
int __init tty_init(void)
{
	struct device *d;

	tty_sysctl_init();

	cdev_init(&tty_cdev, &tty_fops);
	if (cdev_add(&tty_cdev, MKDEV(5, 0), 1) ||
	    register_chrdev_region(MKDEV(5, 0), 1, "/dev/tty") < 0)
		panic("Couldn't register /dev/tty driver\n");
	d = device_create(tty_class, nullptr, MKDEV(5, 0), nullptr, "tty");
	if (IS_ERR(d))
		pr_debug("tty_init: no device node for /dev/tty (%ld)\n", PTR_ERR(d));

	cdev_init(&console_cdev, &console_fops);
	if (cdev_add(&console_cdev, MKDEV(5, 1), 1) ||
	    register_chrdev_region(MKDEV(5, 1), 1, "/dev/console") < 0)
		panic("Couldn't register /dev/console driver\n");
	consdev = device_create_with_groups(tty_class, nullptr, MKDEV(5, 1), nullptr,
					    cons_dev_groups, "console");
	if (IS_ERR(consdev))
		consdev = nullptr;

	vty_init(&console_fops);
	return 0;
}
