// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/devices: positions 0-511 are the character majors, 512-1023 the
 * block majors, each heading printed at the first position of its half.
 * No block-device registry exists: the block heading stands alone.
 */
#include <norva/cdev.h>
#include <norva/init.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>

#define CHRDEV_MAJOR_MAX 512
#define BLKDEV_MAJOR_MAX 512

static int devinfo_show(struct seq_file *f, void *v)
{
	int i = (int)*(loff_t *)v;

	if (i < CHRDEV_MAJOR_MAX) {
		if (i == 0)
			seq_puts(f, "Character devices:\n");
		chrdev_show(f, i);
	} else if (i == CHRDEV_MAJOR_MAX) {
		seq_puts(f, "\nBlock devices:\n");
	}
	return 0;
}

static void *devinfo_start(struct seq_file *f, loff_t *pos)
{
	if (*pos < (CHRDEV_MAJOR_MAX + BLKDEV_MAJOR_MAX))
		return pos;
	return nullptr;
}

static void *devinfo_next(struct seq_file *f, void *v, loff_t *pos)
{
	(*pos)++;
	if (*pos >= (CHRDEV_MAJOR_MAX + BLKDEV_MAJOR_MAX))
		return nullptr;
	return pos;
}

static void devinfo_stop(struct seq_file *f, void *v)
{
}

static const struct seq_operations devinfo_ops = {
	.start = devinfo_start,
	.stop = devinfo_stop,
	.next = devinfo_next,
	.show = devinfo_show,
};

static int __init proc_devices_init(void)
{
	proc_create_seq("devices", 0, nullptr, &devinfo_ops);
	return 0;
}
fs_initcall(proc_devices_init);
