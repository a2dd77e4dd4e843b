// SPDX-License-Identifier: GPL-2.0
/*
 * "drop_caches" of the "vm" sysctl directory: 1 drops the clean page
 * cache of every file system, 2 asks the caches (dentries, inodes) to
 * free what they can, 3 both; 4 silences the log line of later writes.
 */
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/pagemap.h>
#include <norva/pid.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/shrinker.h>
#include <norva/sysctl.h>
#include <norva/vmstat.h>

static int sysctl_drop_caches;
static int stfu; /* set by a write with 4: no more log lines */
static int one = 1;
static int four = 4;

/* Drops the clean pages of every inode of sb, never holding the list lock while it does. */
static void drop_pagecache_sb(struct super_block *sb, void *unused) __no_thread_safety_analysis
{
	struct inode *inode, *toput_inode = nullptr;

	spin_lock(&sb->s_inode_list_lock);
	list_for_each_entry(inode, &sb->s_inodes, i_sb_list) {
		spin_lock(&inode->i_lock);
		/* Inodes without pages are still visited when a reschedule is due, to yield. */
		if ((inode->i_state & (I_FREEING | I_WILL_FREE | I_NEW)) ||
		    (inode->i_mapping->nrpages == 0 && !need_resched())) {
			spin_unlock(&inode->i_lock);
			continue;
		}
		__iget(inode);
		spin_unlock(&inode->i_lock);
		spin_unlock(&sb->s_inode_list_lock);

		invalidate_mapping_pages(inode->i_mapping, 0, (pgoff_t)-1);
		/* The reference on this inode keeps the list position valid. */
		iput(toput_inode);
		toput_inode = inode;

		cond_resched();
		spin_lock(&sb->s_inode_list_lock);
	}
	spin_unlock(&sb->s_inode_list_lock);
	iput(toput_inode);
}

static int drop_caches_sysctl_handler(struct ctl_table *table, int write, void __user *buffer,
				      size_t *length, loff_t *ppos)
{
	int ret = proc_dointvec_minmax(table, write, buffer, length, ppos);

	if (ret)
		return ret;
	if (write) {
		if (sysctl_drop_caches & 1) {
			iterate_supers(drop_pagecache_sb, nullptr);
			count_vm_events(DROP_PAGECACHE, 1);
		}
		if (sysctl_drop_caches & 2) {
			drop_slab();
			count_vm_events(DROP_SLAB, 1);
		}
		if (!stfu)
			pr_info("%s (%d): drop_caches: %d\n", current->comm, task_pid_vnr(current),
				sysctl_drop_caches);
		stfu |= sysctl_drop_caches & 4;
	}
	return 0;
}

static struct ctl_table drop_caches_table[] = {
	{
		.procname = "drop_caches",
		.data = &sysctl_drop_caches,
		.maxlen = sizeof(int),
		.mode = 0200,
		.proc_handler = drop_caches_sysctl_handler,
		.extra1 = &one,
		.extra2 = &four,
	},
	{}
};

static int __init drop_caches_init(void)
{
	register_sysctl("vm", drop_caches_table);
	return 0;
}
fs_initcall(drop_caches_init);
