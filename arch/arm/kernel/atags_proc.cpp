// SPDX-License-Identifier: GPL-2.0
/* /proc/atags: the tag list the boot loader passed, kept from start-up. */
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/libfs.h>
#include <norva/printk.h>
#include <norva/proc_fs.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <asm/setup.h>

#include "atags.h"

struct buffer {
	size_t size;
	char data[];
};

static ssize_t atags_read(struct file *filp, char __user *buf, size_t count, loff_t *ppos)
{
	struct buffer *b = (struct buffer *)PDE_DATA(file_inode(filp));

	return simple_read_from_buffer(buf, count, ppos, b->data, b->size);
}

static const struct file_operations atags_fops = {
	.llseek = default_llseek,
	.read = atags_read,
};

static int __init init_atags_procfs(void)
{
	struct buffer *b;
	size_t size;

	size = atags_copy_length(atags_copy, sizeof(atags_copy));
	if (!size) {
		pr_info("No ATAGs?");
		return -EINVAL;
	}
	b = (struct buffer *)kmalloc(sizeof(*b) + size, GFP_KERNEL);
	if (!b)
		goto nomem;
	b->size = size;
	memcpy(b->data, atags_copy, size);
	if (!proc_create_data("atags", 0400, nullptr, &atags_fops, b))
		goto nomem;
	return 0;
nomem:
	kfree(b);
	pr_err("Exporting ATAGs: not enough memory\n");
	return -ENOMEM;
}
arch_initcall(init_atags_procfs);
