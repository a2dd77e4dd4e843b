// SPDX-License-Identifier: GPL-2.0
/*
 * The namespace file system: every live namespace that someone holds as a
 * file gets one inode and one anonymous dentry on the internal "nsfs"
 * mount, created on demand and cached in the namespace (ns_common.stashed)
 * until the last file, path or bind mount of it goes.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/libfs.h>
#include <norva/mount.h>
#include <norva/open.h>
#include <norva/path.h>
#include <norva/proc_ns.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/seq_file.h>
#include <norva/sprintf.h>
#include <norva/uaccess.h>
#include <norva/user_namespace.h>
#include <uapi/norva/fcntl.h>
#include <uapi/norva/sched.h>

/* The namespace ioctls (type 0xB7, no direction or size). */
#define NS_GET_USERNS 0xB701
#define NS_GET_PARENT 0xB702
#define NS_GET_NSTYPE 0xB703
#define NS_GET_OWNER_UID 0xB704

static struct vfsmount *nsfs_mnt;

static long ns_ioctl(struct file *filp, unsigned int ioctl, unsigned long arg);

static const struct file_operations ns_file_operations = {
	.llseek = no_llseek,
	.unlocked_ioctl = ns_ioctl,
};

static char *ns_dname(struct dentry *dentry, char *buffer, int buflen)
{
	struct inode *inode = d_inode(dentry);
	const struct proc_ns_operations *ns_ops = (const struct proc_ns_operations *)dentry->d_fsdata;

	return dynamic_dname(dentry, buffer, buflen, "%s:[%lu]", ns_ops->name, inode->i_ino);
}

/* The dentry is being freed: the namespace has no file any more. */
static void ns_prune_dentry(struct dentry *dentry)
{
	struct inode *inode = d_inode(dentry);

	if (inode) {
		struct ns_common *ns = (struct ns_common *)inode->i_private;

		WRITE_ONCE(ns->stashed, nullptr);
	}
}

static const struct dentry_operations ns_dentry_operations = {
	.d_delete = always_delete_dentry,
	.d_prune = ns_prune_dentry,
	.d_dname = ns_dname,
};

static void nsfs_evict(struct inode *inode)
{
	struct ns_common *ns = (struct ns_common *)inode->i_private;

	clear_inode(inode);
	ns->ops->put(ns);
}

/* Takes over the caller's namespace reference; -EAGAIN when another task published a dentry first. */
static void *__ns_get_path(struct path *path, struct ns_common *ns)
{
	struct vfsmount *mnt = nsfs_mnt;
	struct dentry *dentry;
	struct inode *inode;

	rcu_read_lock();
	dentry = (struct dentry *)READ_ONCE(ns->stashed);
	if (dentry && lockref_get_not_dead(&dentry->d_lockref)) {
		rcu_read_unlock();
		/* The dentry holds a namespace reference of its own. */
		ns->ops->put(ns);
		goto got_it;
	}
	rcu_read_unlock();

	inode = new_inode_pseudo(mnt->mnt_sb);
	if (!inode) {
		ns->ops->put(ns);
		return ERR_PTR(-ENOMEM);
	}
	inode->i_ino = ns->inum;
	inode->i_mtime = inode->i_atime = inode->i_ctime = current_time(inode);
	inode->i_flags |= IFLAG_IMMUTABLE;
	inode->i_mode = S_IFREG | 0444;
	inode->i_fop = &ns_file_operations;
	inode->i_private = ns;

	static const struct qstr anon = QSTR_INIT((const unsigned char *)"", 0);

	dentry = d_alloc_pseudo(mnt->mnt_sb, &anon);
	if (!dentry) {
		iput(inode);
		return ERR_PTR(-ENOMEM);
	}
	d_instantiate(dentry, inode);
	dentry->d_fsdata = (void *)ns->ops;
	if (cmpxchg(&ns->stashed, (void *)nullptr, (void *)dentry)) {
		d_delete(dentry);
		dput(dentry);
		return ERR_PTR(-EAGAIN);
	}
got_it:
	path->mnt = mntget(mnt);
	path->dentry = dentry;
	return nullptr;
}

extern "C" {

bool is_nsfs_dentry(const struct dentry *dentry)
{
	return dentry->d_op == &ns_dentry_operations;
}

void *ns_get_path_cb(struct path *path, ns_get_path_helper_t *ns_get_cb, void *private_data)
{
	void *ret;

	do {
		struct ns_common *ns = ns_get_cb(private_data);

		if (!ns)
			return ERR_PTR(-ENOENT);
		ret = __ns_get_path(path, ns);
	} while (ret == ERR_PTR(-EAGAIN));
	return ret;
}

struct ns_get_path_task_args {
	const struct proc_ns_operations *ns_ops;
	struct task_struct *task;
};

static struct ns_common *ns_get_path_task(void *private_data)
{
	struct ns_get_path_task_args *args = (struct ns_get_path_task_args *)private_data;

	return args->ns_ops->get(args->task);
}

void *ns_get_path(struct path *path, struct task_struct *task, const struct proc_ns_operations *ns_ops)
{
	struct ns_get_path_task_args args = {ns_ops, task};

	return ns_get_path_cb(path, ns_get_path_task, &args);
}

int open_related_ns(struct ns_common *ns, struct ns_common *(*get_ns)(struct ns_common *ns))
{
	struct path path = {};
	struct file *f;
	void *err;
	int fd = get_unused_fd_flags(O_CLOEXEC);

	if (fd < 0)
		return fd;
	do {
		struct ns_common *relative = get_ns(ns);

		if (IS_ERR(relative)) {
			put_unused_fd((unsigned int)fd);
			return (int)PTR_ERR(relative);
		}
		err = __ns_get_path(&path, relative);
	} while (err == ERR_PTR(-EAGAIN));

	if (IS_ERR(err)) {
		put_unused_fd((unsigned int)fd);
		return (int)PTR_ERR(err);
	}
	f = dentry_open(&path, O_RDONLY, current_cred());
	path_put(&path);
	if (IS_ERR(f)) {
		put_unused_fd((unsigned int)fd);
		return (int)PTR_ERR(f);
	}
	fd_install((unsigned int)fd, f);
	return fd;
}

int ns_get_name(char *buf, size_t size, struct task_struct *task, const struct proc_ns_operations *ns_ops)
{
	struct ns_common *ns = ns_ops->get(task);
	int res = -ENOENT;

	if (ns) {
		const char *name = ns_ops->real_ns_name ? ns_ops->real_ns_name : ns_ops->name;

		res = snprintf(buf, size, "%s:[%u]", name, ns->inum);
		ns_ops->put(ns);
	}
	return res;
}

struct file *proc_ns_fget(int fd)
{
	struct file *file = fget((unsigned int)fd);

	if (!file)
		return (struct file *)ERR_PTR(-EBADF);
	if (file->f_op != &ns_file_operations) {
		fput(file);
		return (struct file *)ERR_PTR(-EINVAL);
	}
	return file;
}

} /* extern "C" */

static long ns_ioctl(struct file *filp, unsigned int ioctl, unsigned long arg)
{
	struct ns_common *ns = (struct ns_common *)file_inode(filp)->i_private;

	switch (ioctl) {
	case NS_GET_USERNS:
		return open_related_ns(ns, ns_get_owner);
	case NS_GET_PARENT:
		if (!ns->ops->get_parent)
			return -EINVAL;
		return open_related_ns(ns, ns->ops->get_parent);
	case NS_GET_NSTYPE:
		return ns->ops->type;
	case NS_GET_OWNER_UID: {
		if (ns->ops->type != CLONE_NEWUSER)
			return -EINVAL;
		struct user_namespace *user_ns = container_of(ns, struct user_namespace, ns);
		uid_t uid = from_kuid_munged(current_user_ns(), user_ns->owner);

		return copy_to_user((void __user *)arg, &uid, sizeof(uid)) ? -EFAULT : 0;
	}
	}
	return -ENOTTY;
}


/* The "root" of a bind-mounted namespace file in mountinfo. */
static int nsfs_show_path(struct seq_file *seq, struct dentry *dentry)
{
	struct inode *inode = d_inode(dentry);
	const struct proc_ns_operations *ns_ops = (const struct proc_ns_operations *)dentry->d_fsdata;

	seq_printf(seq, "%s:[%lu]", ns_ops->name, inode->i_ino);
	return 0;
}

static const struct super_operations nsfs_ops = {
	.evict_inode = nsfs_evict,
	.statfs = simple_statfs,
	.show_path = nsfs_show_path,
};

static struct dentry *nsfs_mount(struct file_system_type *fs_type, int flags, const char *dev_name,
				 void *data)
{
	return mount_pseudo(fs_type, "nsfs:", &nsfs_ops, &ns_dentry_operations, NSFS_MAGIC);
}

static struct file_system_type nsfs = {
	.name = "nsfs",
	.mount = nsfs_mount,
	.kill_sb = kill_anon_super,
};

extern "C" void __init nsfs_init(void)
{
	nsfs_mnt = kern_mount(&nsfs);
	if (IS_ERR(nsfs_mnt))
		panic("can't set nsfs up\n");
	/* Namespace files may be bind-mounted. */
	nsfs_mnt->mnt_sb->s_flags &= ~SB_NOUSER;
}
