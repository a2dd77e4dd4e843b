/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Misc character devices: many small drivers share major 10, each with a
 * fixed minor or one chosen from the 64 dynamic minors (63 down to 0).
 * Opening a minor hands the file to its driver's operations.
 */
#ifndef _NORVA_MISCDEVICE_H
#define _NORVA_MISCDEVICE_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/types.h>

#define MISC_MAJOR 10

/* Fixed minors of this system's misc devices. */
#define PSMOUSE_MINOR 1
#define WATCHDOG_MINOR 130
#define APM_MINOR_DEV 134
/* Asks misc_register for a dynamic minor. */
#define MISC_DYNAMIC_MINOR 255

struct attribute_group;
struct device;
struct file_operations;

struct miscdevice {
	int minor;			/* MISC_DYNAMIC_MINOR: replaced by the one chosen */
	const char *name;		/* the device's name, and its node's unless nodename */
	const struct file_operations *fops;
	struct list_head list;
	struct device *parent;
	struct device *this_device;	/* the device made in class "misc" */
	const struct attribute_group **groups;
	const char *nodename;
	umode_t mode;			/* node permission, 0 for the default */
};

__BEGIN_DECLS
/* 0, -EBUSY (minor taken, or all dynamic minors used) or the device-creation error. */
int misc_register(struct miscdevice *misc);
void misc_deregister(struct miscdevice *misc);
__END_DECLS

#endif
