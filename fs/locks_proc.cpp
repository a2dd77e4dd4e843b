// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/locks: every applied lock of the system, each followed by the
 * requests waiting on it; and the "lock:" lines of a descriptor's fdinfo.
 */
#include <norva/cpumask.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kdev_t.h>
#include <norva/percpu.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>
#include "locks_internal.h"

/* The state of one reader of /proc/locks. */
struct locks_iterator {
	int li_cpu;
	loff_t li_pos;
};

/* The PID namespace of the /proc instance the text is read through. */
static struct pid_namespace *locks_reader_ns(struct seq_file *f)
{
	return (struct pid_namespace *)file_inode(f->file)->i_sb->s_fs_info;
}

static const char *lock_access(struct file_lock *fl)
{
	if (fl->fl_type & LOCK_MAND) {
		if (fl->fl_type & LOCK_READ)
			return fl->fl_type & LOCK_WRITE ? "RW   " : "READ ";
		return fl->fl_type & LOCK_WRITE ? "WRITE" : "NONE ";
	}
	/* A breaking lease shows where the break takes it. */
	if (lease_breaking(fl))
		return fl->fl_type == F_UNLCK || (fl->fl_flags & FL_UNLOCK_PENDING) ? "UNLCK" : "READ ";
	return fl->fl_type == F_WRLCK ? "WRITE" : "READ ";
}

static void lock_get_status(struct seq_file *f, struct file_lock *fl, loff_t id, const char *pfx)
{
	struct inode *inode = fl->fl_file ? file_inode(fl->fl_file) : nullptr;
	pid_t pid = locks_translate_pid(fl, locks_reader_ns(f));

	seq_printf(f, "%lld:%s ", id, pfx);
	if (IS_POSIX(fl)) {
		if (fl->fl_flags & FL_ACCESS)
			seq_puts(f, "ACCESS");
		else if (IS_OFDLCK(fl))
			seq_puts(f, "OFDLCK");
		else
			seq_puts(f, "POSIX ");
		seq_printf(f, " %s ", !inode ? "*NOINODE*" : mandatory_lock(inode) ? "MANDATORY" : "ADVISORY ");
	} else if (IS_FLOCK(fl)) {
		seq_puts(f, fl->fl_type & LOCK_MAND ? "FLOCK  MSNFS     " : "FLOCK  ADVISORY  ");
	} else if (IS_LEASE(fl)) {
		seq_puts(f, fl->fl_flags & FL_DELEG ? "DELEG  " : "LEASE  ");
		if (lease_breaking(fl))
			seq_puts(f, "BREAKING  ");
		else if (fl->fl_file)
			seq_puts(f, "ACTIVE    ");
		else
			seq_puts(f, "BREAKER   ");
	} else {
		seq_puts(f, "UNKNOWN UNKNOWN  ");
	}
	seq_printf(f, "%s ", lock_access(fl));
	if (inode) {
		dev_t dev = locks_inode_dev(inode);

		seq_printf(f, "%d %02x:%02x:%lu ", pid, MAJOR(dev), MINOR(dev), inode->i_ino);
	} else {
		seq_printf(f, "%d <none>:0 ", pid);
	}
	if (!IS_POSIX(fl))
		seq_puts(f, "0 EOF\n");
	else if (fl->fl_end == OFFSET_MAX)
		seq_printf(f, "%lld EOF\n", fl->fl_start);
	else
		seq_printf(f, "%lld %lld\n", fl->fl_start, fl->fl_end);
}

/*
 * The walk over every possible CPU's list, each newest first. The lists
 * stand still: the reader holds file_rwsem for writing.
 */
static struct hlist_node *locks_seek(struct locks_iterator *iter, loff_t pos)
	__no_thread_safety_analysis /* file_rwsem (write) excludes every list change */
{
	for (; iter->li_cpu < nr_cpu_ids; iter->li_cpu++) {
		if (!cpu_possible(iter->li_cpu))
			continue;
		struct hlist_node *node;

		hlist_for_each(node, &per_cpu(file_lock_list, iter->li_cpu).hlist) {
			if (pos-- == 0)
				return node;
		}
	}
	return nullptr;
}

static void *locks_start(struct seq_file *f, loff_t *pos) __no_thread_safety_analysis /* held until stop */
{
	struct locks_iterator *iter = (struct locks_iterator *)f->private_;

	iter->li_pos = *pos + 1;
	iter->li_cpu = 0;
	percpu_down_write(&file_rwsem);
	spin_lock(&blocked_lock_lock);
	return locks_seek(iter, *pos);
}

static void *locks_next(struct seq_file *f, void *v, loff_t *pos)
{
	struct locks_iterator *iter = (struct locks_iterator *)f->private_;
	struct hlist_node *node = (struct hlist_node *)v;

	++iter->li_pos;
	++*pos;
	if (node->next)
		return node->next;
	iter->li_cpu++;
	return locks_seek(iter, 0);
}

static void locks_stop(struct seq_file *f, void *v) __no_thread_safety_analysis /* taken in start */
{
	spin_unlock(&blocked_lock_lock);
	percpu_up_write(&file_rwsem);
}

static int locks_show(struct seq_file *f, void *v) __no_thread_safety_analysis /* start holds blocked_lock_lock */
{
	struct locks_iterator *iter = (struct locks_iterator *)f->private_;
	struct file_lock *fl = hlist_entry((struct hlist_node *)v, struct file_lock, fl_link);
	struct file_lock *waiter;

	/* Owners invisible to this reader are left out, their waiters with them. */
	if (locks_translate_pid(fl, locks_reader_ns(f)) == 0)
		return 0;
	lock_get_status(f, fl, iter->li_pos, "");
	list_for_each_entry(waiter, &fl->fl_block, fl_block)
		lock_get_status(f, waiter, iter->li_pos, " ->");
	return 0;
}

static const struct seq_operations locks_seq_operations = {
	.start = locks_start,
	.stop = locks_stop,
	.next = locks_next,
	.show = locks_show,
};

static void show_fd_lock_list(struct seq_file *f, struct list_head *head, int *id, struct file *filp,
			      struct files_struct *files)
{
	struct file_lock *fl;

	list_for_each_entry(fl, head, fl_list) {
		if (fl->fl_file != filp)
			continue;
		if (fl->fl_owner != files && fl->fl_owner != filp)
			continue;
		(*id)++;
		seq_puts(f, "lock:\t");
		lock_get_status(f, fl, *id, "");
	}
}

extern "C" void show_fd_locks(struct seq_file *f, struct file *filp, struct files_struct *files)
{
	struct file_lock_context *ctx = locks_inode_context(file_inode(filp));
	int id = 0;

	if (!ctx)
		return;
	nv::guard<spinlock_t> g(&ctx->flc_lock);
	show_fd_lock_list(f, &ctx->flc_flock, &id, filp, files);
	show_fd_lock_list(f, &ctx->flc_posix, &id, filp, files);
	show_fd_lock_list(f, &ctx->flc_lease, &id, filp, files);
}

static int __init proc_locks_init(void)
{
	proc_create_seq_private("locks", 0, nullptr, &locks_seq_operations, sizeof(struct locks_iterator),
				nullptr);
	return 0;
}
fs_initcall(proc_locks_init);
