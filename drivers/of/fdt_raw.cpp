// SPDX-License-Identifier: GPL-2.0
/*
 * /sys/firmware/fdt: the blob the boot loader passed, offered whole while
 * its checksum still matches the one recorded at boot.
 */
#include <norva/init.h>
#include <norva/kobject.h>
#include <norva/libfdt.h>
#include <norva/of_fdt.h>
#include <norva/printk.h>
#include <norva/string.h>
#include <norva/sysfs.h>

#include "of_private.h"

/* The sysfs layer has limited offset and count to the file's size. */
static ssize_t of_fdt_raw_read(struct file *filp, struct kobject *kobj, struct bin_attribute *bin_attr,
			       char *buf, loff_t off, size_t count)
{
	memcpy(buf, (const char *)initial_boot_params + off, count);
	return (ssize_t)count;
}

static struct bin_attribute of_fdt_raw_attr = {
	.attr = {.name = "fdt", .mode = 0400},
	.read = of_fdt_raw_read,
};

static int __init of_fdt_raw_init(void)
{
	if (!initial_boot_params)
		return 0;
	if (of_fdt_crc32 != crc32_be(~0U, (const unsigned char *)initial_boot_params,
				     fdt_totalsize(initial_boot_params))) {
		pr_warn("OF: fdt: not creating '/sys/firmware/fdt': CRC check failed\n");
		return 0;
	}
	of_fdt_raw_attr.size = fdt_totalsize(initial_boot_params);
	return sysfs_create_bin_file(firmware_kobj, &of_fdt_raw_attr);
}
late_initcall(of_fdt_raw_init);
