// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/slabinfo: the header, then one line per root cache, newest first
 * as the list holds them; slab_mutex is held from the first record to the
 * last.
 */
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/list.h>
#include <norva/mutex.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>
#include <norva/slab.h>

#include "slab.h"

static void *slab_start(struct seq_file *m, loff_t *pos) __no_thread_safety_analysis
{
	mutex_lock(&slab_mutex);
	return seq_list_start(&slab_root_caches, *pos);
}

static void *slab_next(struct seq_file *m, void *p, loff_t *pos)
{
	return seq_list_next(p, &slab_root_caches, pos);
}

static void slab_stop(struct seq_file *m, void *p) __no_thread_safety_analysis
{
	mutex_unlock(&slab_mutex);
}

static int slab_show(struct seq_file *m, void *p)
{
	struct kmem_cache *s = list_entry((struct list_head *)p, struct kmem_cache,
					  memcg_params.__root_caches_node);
	char line[160];
	int len;

	if (p == slab_root_caches.next) {
		len = slabinfo_header(line, sizeof(line));
		seq_write(m, line, (size_t)min(len, (int)sizeof(line) - 1));
	}
	len = slabinfo_cache_line(s, line, sizeof(line));
	seq_write(m, line, (size_t)min(len, (int)sizeof(line) - 1));
	return 0;
}

static const struct seq_operations slabinfo_op = {
	.start = slab_start,
	.stop = slab_stop,
	.next = slab_next,
	.show = slab_show,
};

static int slabinfo_open(struct inode *inode, struct file *file)
{
	return seq_open(file, &slabinfo_op);
}

static ssize_t slabinfo_proc_write(struct file *file, const char __user *buffer, size_t count,
				   loff_t *ppos)
{
	return -EIO;
}

static const struct file_operations proc_slabinfo_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.write = slabinfo_proc_write,
	.open = slabinfo_open,
	.release = seq_release,
};

static int __init slab_proc_init(void)
{
	proc_create("slabinfo", 0400, nullptr, &proc_slabinfo_operations);
	return 0;
}
device_initcall(slab_proc_init);
