// SPDX-License-Identifier: GPL-2.0
/*
 * The virtual terminals' device node /dev/tty0 (4:0, the foreground VT)
 * and its "active" attribute. The VT machinery itself (screens, console
 * drivers, the "tty" driver of tty1..tty63) is not built yet, so
 * console_driver stays NULL and opening 4:0 gives -ENODEV.
 */
#include <norva/cdev.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/init.h>
#include <norva/kdev_t.h>
#include <norva/kernel.h>
#include <norva/sprintf.h>
#include <norva/sysfs.h>
#include <norva/tty.h>

#include "../tty_core.h"

#define TTY_MAJOR 4

struct tty_driver *console_driver;
int fg_console;

static struct cdev vc0_cdev;
static struct device *tty0dev;

static ssize_t show_tty_active(struct device *dev, struct device_attribute *attr, char *buf)
{
	return sprintf(buf, "tty%d\n", fg_console + 1);
}
static DEVICE_ATTR(active, 0444, show_tty_active, nullptr);

static struct attribute *vt_dev_attrs[] = {
	&dev_attr_active.attr,
	nullptr,
};
ATTRIBUTE_GROUPS(vt_dev);

extern "C" void __init vty_init(const struct file_operations *console_fops)
{
	cdev_init(&vc0_cdev, console_fops);
	if (cdev_add(&vc0_cdev, MKDEV(TTY_MAJOR, 0), 1) ||
	    register_chrdev_region(MKDEV(TTY_MAJOR, 0), 1, "/dev/vc/0") < 0)
		panic("Couldn't register /dev/tty0 driver\n");
	tty0dev = device_create_with_groups(tty_class, nullptr, MKDEV(TTY_MAJOR, 0), nullptr,
					    vt_dev_groups, "tty0");
	if (IS_ERR(tty0dev))
		tty0dev = nullptr;
}
