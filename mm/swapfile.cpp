// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/swaps: the header, then one line per enabled swap area. No area
 * can be enabled yet (swapon is not built), so the table is empty.
 */
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>

static void *swap_start(struct seq_file *swap, loff_t *pos)
{
	if (!*pos)
		return SEQ_START_TOKEN;
	return nullptr;
}

static void *swap_next(struct seq_file *swap, void *v, loff_t *pos)
{
	/* No area follows the header. */
	++*pos;
	return nullptr;
}

static void swap_stop(struct seq_file *swap, void *v)
{
}

static int swap_show(struct seq_file *swap, void *v)
{
	if (v == SEQ_START_TOKEN)
		seq_puts(swap, "Filename\t\t\t\tType\t\tSize\tUsed\tPriority\n");
	return 0;
}

static const struct seq_operations swaps_op = {
	.start = swap_start,
	.stop = swap_stop,
	.next = swap_next,
	.show = swap_show,
};

static int swaps_open(struct inode *inode, struct file *file)
{
	return seq_open(file, &swaps_op);
}

static const struct file_operations proc_swaps_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = swaps_open,
	.release = seq_release,
};

static int __init procswaps_init(void)
{
	proc_create("swaps", 0, nullptr, &proc_swaps_operations);
	return 0;
}
device_initcall(procswaps_init);
