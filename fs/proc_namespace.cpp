// SPDX-License-Identifier: GPL-2.0
/*
 * The mount tables of a process: "mounts", "mountinfo" and "mountstats" in
 * its proc directory, one line per mount of its mount namespace as seen
 * from its root. The walk holds namespace_sem; a reader that goes on
 * sequentially resumes from the cached position while the namespace's
 * event count is unchanged.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/fs_struct.h>
#include <norva/kdev_t.h>
#include <norva/mount.h>
#include <norva/nsproxy.h>
#include <norva/path.h>
#include <norva/poll.h>
#include <norva/proc_fs.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include "mount.h"
#include "pnode.h"
#include "proc/pid_entry.h"

/* The characters every outside string is written with escaped. */
static const char esc[] = " \t\n\\";

struct proc_mounts {
	struct mnt_namespace *ns;
	struct path root;
	int (*show)(struct seq_file *, struct vfsmount *);
	void *cached_mount;
	u64 cached_event;
	loff_t cached_index;
};

static struct proc_mounts *proc_mounts_of(struct seq_file *m)
{
	return static_cast<struct proc_mounts *>(m->private_);
}

/* ---------------------------------------------------------------------- */
/* Iteration. */

static void *m_start(struct seq_file *m, loff_t *pos) __no_thread_safety_analysis
{
	struct proc_mounts *p = proc_mounts_of(m);

	namespace_lock();
	if (p->cached_event == p->ns->event) {
		void *v = p->cached_mount;
		if (*pos == p->cached_index)
			return v;
		if (*pos == p->cached_index + 1) {
			v = seq_list_next(v, &p->ns->list, &p->cached_index);
			return p->cached_mount = v;
		}
	}
	p->cached_event = p->ns->event;
	p->cached_mount = seq_list_start(&p->ns->list, *pos);
	p->cached_index = *pos;
	return p->cached_mount;
}

static void *m_next(struct seq_file *m, void *v, loff_t *pos)
{
	struct proc_mounts *p = proc_mounts_of(m);

	p->cached_mount = seq_list_next(v, &p->ns->list, pos);
	p->cached_index = *pos;
	return p->cached_mount;
}

static void m_stop(struct seq_file *m, void *v) __no_thread_safety_analysis
{
	namespace_unlock();
}

static int m_show(struct seq_file *m, void *v)
{
	struct proc_mounts *p = proc_mounts_of(m);
	struct mount *r = list_entry((struct list_head *)v, struct mount, mnt_list);

	return p->show(m, &r->mnt);
}

static const struct seq_operations mounts_op = {
	.start = m_start,
	.stop = m_stop,
	.next = m_next,
	.show = m_show,
};

/* ---------------------------------------------------------------------- */
/* Line parts. */

static void show_type(struct seq_file *m, struct super_block *sb)
{
	seq_escape(m, sb->s_type->name, esc);
	if (sb->s_subtype && sb->s_subtype[0]) {
		seq_putc(m, '.');
		seq_escape(m, sb->s_subtype, esc);
	}
}

static int show_sb_opts(struct seq_file *m, struct super_block *sb)
{
	static const struct {
		unsigned long flag;
		const char *str;
	} fs_opts[] = {
		{ SB_SYNCHRONOUS, ",sync" },
		{ SB_DIRSYNC, ",dirsync" },
		{ SB_MANDLOCK, ",mand" },
		{ SB_LAZYTIME, ",lazytime" },
	};

	for (const auto &o : fs_opts)
		if (sb->s_flags & o.flag)
			seq_puts(m, o.str);
	/* No security module adds options of its own. */
	return 0;
}

static void show_mnt_opts(struct seq_file *m, struct vfsmount *mnt)
{
	static const struct {
		int flag;
		const char *str;
	} mnt_opts[] = {
		{ MNT_NOSUID, ",nosuid" },     { MNT_NODEV, ",nodev" },
		{ MNT_NOEXEC, ",noexec" },     { MNT_NOATIME, ",noatime" },
		{ MNT_NODIRATIME, ",nodiratime" }, { MNT_RELATIME, ",relatime" },
	};

	for (const auto &o : mnt_opts)
		if (mnt->mnt_flags & o.flag)
			seq_puts(m, o.str);
}

/* The device column: the file system's own, the mount's name, or fallback. */
static int show_devname(struct seq_file *m, struct mount *r, struct super_block *sb,
			const char *fallback)
{
	if (sb->s_op->show_devname)
		return sb->s_op->show_devname(m, r->mnt.mnt_root);
	seq_escape(m, r->mnt_devname ? r->mnt_devname : fallback, esc);
	return 0;
}

/* ---------------------------------------------------------------------- */
/* The three line formats. */

static int show_vfsmnt(struct seq_file *m, struct vfsmount *mnt)
{
	struct proc_mounts *p = proc_mounts_of(m);
	struct mount *r = real_mount(mnt);
	struct super_block *sb = mnt->mnt_sb;
	struct path mnt_path = { .mnt = mnt, .dentry = mnt->mnt_root };
	int err;

	err = show_devname(m, r, sb, "none");
	if (err)
		return err;
	seq_putc(m, ' ');
	/* A mount outside the reader's root gives no line. */
	err = seq_path_root(m, &mnt_path, &p->root, esc);
	if (err)
		return err;
	seq_putc(m, ' ');
	show_type(m, sb);
	seq_puts(m, __mnt_is_readonly(mnt) ? " ro" : " rw");
	err = show_sb_opts(m, sb);
	if (err)
		return err;
	show_mnt_opts(m, mnt);
	if (sb->s_op->show_options)
		err = sb->s_op->show_options(m, mnt->mnt_root);
	seq_puts(m, " 0 0\n");
	return err;
}

static int show_mountinfo(struct seq_file *m, struct vfsmount *mnt)
{
	struct proc_mounts *p = proc_mounts_of(m);
	struct mount *r = real_mount(mnt);
	struct super_block *sb = mnt->mnt_sb;
	struct path mnt_path = { .mnt = mnt, .dentry = mnt->mnt_root };
	int err;

	seq_printf(m, "%i %i %u:%u ", r->mnt_id, r->mnt_parent->mnt_id, MAJOR(sb->s_dev),
		   MINOR(sb->s_dev));
	if (sb->s_op->show_path) {
		err = sb->s_op->show_path(m, mnt->mnt_root);
		if (err)
			return err;
	} else {
		seq_dentry(m, mnt->mnt_root, esc);
	}
	seq_putc(m, ' ');

	err = seq_path_root(m, &mnt_path, &p->root, esc);
	if (err)
		return err;

	seq_puts(m, mnt->mnt_flags & MNT_READONLY ? " ro" : " rw");
	show_mnt_opts(m, mnt);

	/* Optional fields. */
	if (IS_MNT_SHARED(r))
		seq_printf(m, " shared:%i", r->mnt_group_id);
	if (IS_MNT_SLAVE(r)) {
		int master = r->mnt_master->mnt_group_id;
		int dom = get_dominating_id(r, &p->root);
		seq_printf(m, " master:%i", master);
		if (dom && dom != master)
			seq_printf(m, " propagate_from:%i", dom);
	}
	if (IS_MNT_UNBINDABLE(r))
		seq_puts(m, " unbindable");

	seq_puts(m, " - ");
	show_type(m, sb);
	seq_putc(m, ' ');
	err = show_devname(m, r, sb, "none");
	if (err)
		return err;
	seq_puts(m, sb_rdonly(sb) ? " ro" : " rw");
	err = show_sb_opts(m, sb);
	if (err)
		return err;
	if (sb->s_op->show_options)
		err = sb->s_op->show_options(m, mnt->mnt_root);
	seq_putc(m, '\n');
	return err;
}

static int show_vfsstat(struct seq_file *m, struct vfsmount *mnt)
{
	struct proc_mounts *p = proc_mounts_of(m);
	struct mount *r = real_mount(mnt);
	struct super_block *sb = mnt->mnt_sb;
	struct path mnt_path = { .mnt = mnt, .dentry = mnt->mnt_root };
	int err;

	seq_puts(m, "device ");
	err = show_devname(m, r, sb, "no device");
	if (err)
		return err;

	seq_puts(m, " mounted on ");
	err = seq_path_root(m, &mnt_path, &p->root, esc);
	if (err)
		return err;
	seq_putc(m, ' ');

	seq_puts(m, "with fstype ");
	show_type(m, sb);

	if (sb->s_op->show_stats) {
		seq_putc(m, ' ');
		err = sb->s_op->show_stats(m, mnt->mnt_root);
	}
	seq_putc(m, '\n');
	return err;
}

/* ---------------------------------------------------------------------- */
/* Open, poll, release. */

static int mounts_open_common(struct inode *inode, struct file *file,
			      int (*show)(struct seq_file *, struct vfsmount *))
{
	struct task_struct *task = get_proc_task(inode);
	struct mnt_namespace *ns = nullptr;
	struct path root;
	struct proc_mounts *p;
	struct seq_file *m;
	int ret = -EINVAL;

	if (!task)
		goto err;

	task_lock(task);
	if (!task->nsproxy || !task->nsproxy->mnt_ns) {
		task_unlock(task);
		put_task_struct(task);
		goto err;
	}
	ns = task->nsproxy->mnt_ns;
	atomic_inc(&ns->count);
	if (!task->fs) {
		task_unlock(task);
		put_task_struct(task);
		ret = -ENOENT;
		goto err_put_ns;
	}
	get_fs_root(task->fs, &root);
	task_unlock(task);
	put_task_struct(task);

	ret = seq_open_private(file, &mounts_op, sizeof(struct proc_mounts));
	if (ret)
		goto err_put_path;

	m = static_cast<struct seq_file *>(file->private_data);
	m->poll_event = (int)ns->event;

	p = proc_mounts_of(m);
	p->ns = ns;
	p->root = root;
	p->show = show;
	p->cached_event = ~0ULL;
	return 0;

err_put_path:
	path_put(&root);
err_put_ns:
	put_mnt_ns(ns);
err:
	return ret;
}

static int mounts_release(struct inode *inode, struct file *file)
{
	struct seq_file *m = static_cast<struct seq_file *>(file->private_data);
	struct proc_mounts *p = proc_mounts_of(m);

	path_put(&p->root);
	put_mnt_ns(p->ns);
	return seq_release_private(inode, file);
}

static __poll_t mounts_poll(struct file *file, poll_table *wait)
{
	struct seq_file *m = static_cast<struct seq_file *>(file->private_data);
	struct proc_mounts *p = proc_mounts_of(m);
	struct mnt_namespace *ns = p->ns;
	__poll_t res = EPOLLIN | EPOLLRDNORM;
	int event;

	poll_wait(file, &ns->poll, wait);

	event = READ_ONCE(ns->event);
	if (m->poll_event != event) {
		m->poll_event = event;
		res |= EPOLLERR | EPOLLPRI;
	}
	return res;
}

static int mounts_open(struct inode *inode, struct file *file)
{
	return mounts_open_common(inode, file, show_vfsmnt);
}

static int mountinfo_open(struct inode *inode, struct file *file)
{
	return mounts_open_common(inode, file, show_mountinfo);
}

static int mountstats_open(struct inode *inode, struct file *file)
{
	return mounts_open_common(inode, file, show_vfsstat);
}

extern "C" {

const struct file_operations proc_mounts_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.poll = mounts_poll,
	.open = mounts_open,
	.release = mounts_release,
};

const struct file_operations proc_mountinfo_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.poll = mounts_poll,
	.open = mountinfo_open,
	.release = mounts_release,
};

const struct file_operations proc_mountstats_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = mountstats_open,
	.release = mounts_release,
};

} /* extern "C" */
