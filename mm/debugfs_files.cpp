// SPDX-License-Identifier: GPL-2.0
/*
 * The memory code's debugfs files: the boot memory tables ("memblock"),
 * the fragmentation measures ("extfrag") and the fault-around window
 * ("fault_around_bytes"). What they print is computed where it lives;
 * these are only the files.
 */
#include <norva/debugfs.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/libfs.h>
#include <norva/log2.h>
#include <norva/memblock.h>
#include <norva/mm.h>
#include <norva/printk.h>
#include <norva/seq_file.h>
#include <norva/vmstat_files.h>
#include <asm/pgtable.h>

/* ---- memblock: one line per region, its first and last byte ---- */

static int memblock_debug_show(struct seq_file *m, void *unused)
{
	struct memblock_type *type = (struct memblock_type *)m->private_;
	for (unsigned long i = 0; i < type->cnt; i++) {
		const struct memblock_region *reg = &type->regions[i];
		phys_addr_t end = reg->base + reg->size - 1;
		seq_printf(m, "%4d: ", (int)i);
		seq_printf(m, "%pa..%pa\n", &reg->base, &end);
	}
	return 0;
}

static int memblock_debug_open(struct inode *inode, struct file *file)
{
	return single_open(file, memblock_debug_show, inode->i_private);
}

static const struct file_operations memblock_debug_fops = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = memblock_debug_open,
	.release = single_release,
};

static int __init memblock_init_debugfs(void)
{
	struct dentry *root = debugfs_create_dir("memblock", nullptr);
	if (!root)
		return -ENXIO;
	debugfs_create_file("memory", 0444, root, &memblock.memory, &memblock_debug_fops);
	debugfs_create_file("reserved", 0444, root, &memblock.reserved, &memblock_debug_fops);
	return 0;
}
device_initcall(memblock_init_debugfs);

/* ---- extfrag: the unusable-free and fragmentation indices per zone and order ---- */

static int unusable_open(struct inode *inode, struct file *file)
{
	return seq_open(file, &unusable_op);
}

static const struct file_operations unusable_file_ops = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = unusable_open,
	.release = seq_release,
};

static int extfrag_open(struct inode *inode, struct file *file)
{
	return seq_open(file, &extfrag_op);
}

static const struct file_operations extfrag_file_ops = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = extfrag_open,
	.release = seq_release,
};

static int __init extfrag_debug_init(void)
{
	struct dentry *root = debugfs_create_dir("extfrag", nullptr);
	if (!root)
		return -ENOMEM;
	if (!debugfs_create_file("unusable_index", 0444, root, nullptr, &unusable_file_ops) ||
	    !debugfs_create_file("extfrag_index", 0444, root, nullptr, &extfrag_file_ops)) {
		debugfs_remove_recursive(root);
		return -ENOMEM;
	}
	return 0;
}
device_initcall(extfrag_debug_init);

/* ---- fault_around_bytes: a power of two from one page to one page table's span ---- */

static int fault_around_bytes_get(void *data, u64 *val)
{
	*val = READ_ONCE(fault_around_bytes);
	return 0;
}

static int fault_around_bytes_set(void *data, u64 val)
{
	if (val / PAGE_SIZE > PTRS_PER_PTE)
		return -EINVAL;
	if (val > PAGE_SIZE)
		WRITE_ONCE(fault_around_bytes, rounddown_pow_of_two((unsigned long)val));
	else
		WRITE_ONCE(fault_around_bytes, PAGE_SIZE);
	return 0;
}

DEFINE_DEBUGFS_ATTRIBUTE(fault_around_bytes_fops, fault_around_bytes_get, fault_around_bytes_set, "%llu\n");

static int __init fault_around_debugfs(void)
{
	if (!debugfs_create_file_unsafe("fault_around_bytes", 0644, nullptr, nullptr, &fault_around_bytes_fops))
		pr_warn("Failed to create fault_around_bytes in debugfs");
	return 0;
}
late_initcall(fault_around_debugfs);
