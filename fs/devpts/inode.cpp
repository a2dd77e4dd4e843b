// SPDX-License-Identifier: GPL-2.0
/*
 * devpts: every mount is an independent instance holding the slave nodes
 * of its pseudo-terminals (named by their decimal index) and its own
 * "ptmx" multiplexer node. A system-wide count of pseudo-terminals is
 * bounded by kernel/pty/max, keeping kernel/pty/reserve of it for
 * instances mounted in the initial mount namespace.
 */
#include <norva/atomic.h>
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/devpts_fs.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/idr.h>
#include <norva/init.h>
#include <norva/kdev_t.h>
#include <norva/libfs.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/nsproxy.h>
#include <norva/parser.h>
#include <norva/path.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/sysctl.h>
#include <norva/uidgid.h>
#include <norva/user_namespace.h>

#define DEVPTS_DEFAULT_MODE 0600
/* The multiplexer node is inaccessible until a ptmxmode option opens it. */
#define DEVPTS_DEFAULT_PTMX_MODE 0000
#define PTMX_MINOR_INO 2

static int pty_limit = 4096;
static int pty_reserve = 1024;
static int pty_limit_min;
static int pty_limit_max = 0x7FFFFFFF;
static atomic_t pty_count = ATOMIC_INIT(0);

static struct ctl_table pty_table[] = {
	{
		.procname = "max",
		.data = &pty_limit,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &pty_limit_min,
		.extra2 = &pty_limit_max,
	},
	{
		.procname = "reserve",
		.data = &pty_reserve,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &pty_limit_min,
		.extra2 = &pty_limit_max,
	},
	{
		.procname = "nr",
		.data = &pty_count,
		.maxlen = sizeof(int),
		.mode = 0444,
		.proc_handler = proc_dointvec,
	},
	{}
};

struct pts_mount_opts {
	int setuid;
	int setgid;
	kuid_t uid;
	kgid_t gid;
	umode_t mode;
	umode_t ptmxmode;
	int reserve;
	int max;
};

enum { Opt_uid, Opt_gid, Opt_mode, Opt_ptmxmode, Opt_newinstance, Opt_max, Opt_err };

static const match_table_t tokens = {
	{ Opt_uid, "uid=%u" },
	{ Opt_gid, "gid=%u" },
	{ Opt_mode, "mode=%o" },
	{ Opt_ptmxmode, "ptmxmode=%o" },
	{ Opt_newinstance, "newinstance" },
	{ Opt_max, "max=%d" },
	{ Opt_err, nullptr },
};

struct pts_fs_info {
	struct ida allocated_ptys;
	struct pts_mount_opts mount_opts;
	struct super_block *sb;
	struct dentry *ptmx_dentry;
};

static inline struct pts_fs_info *DEVPTS_SB(struct super_block *sb)
{
	return static_cast<struct pts_fs_info *>(sb->s_fs_info);
}

#define PARSE_MOUNT 0
#define PARSE_REMOUNT 1

/*
 * Every option returns to its default unless given again; reserve is set
 * only by a mount, to whether the mounter is in the initial namespace.
 * Options before a failing one stay applied.
 */
static int parse_mount_options(char *data, int op, struct pts_mount_opts *opts)
{
	substring_t args[MAX_OPT_ARGS];
	char *p;

	opts->setuid = 0;
	opts->setgid = 0;
	opts->uid = GLOBAL_ROOT_UID;
	opts->gid = GLOBAL_ROOT_GID;
	opts->mode = DEVPTS_DEFAULT_MODE;
	opts->ptmxmode = DEVPTS_DEFAULT_PTMX_MODE;
	opts->max = NR_UNIX98_PTY_MAX;
	if (op == PARSE_MOUNT)
		opts->reserve = current->nsproxy->mnt_ns == init_task.nsproxy->mnt_ns;

	while ((p = strsep(&data, ",")) != nullptr) {
		int option;

		if (!*p)
			continue;
		int token = match_token(p, tokens, args);
		switch (token) {
		case Opt_uid: {
			if (match_int(&args[0], &option))
				return -EINVAL;
			kuid_t uid = make_kuid(current_user_ns(), (uid_t)option);
			if (!uid_valid(uid))
				return -EINVAL;
			opts->uid = uid;
			opts->setuid = 1;
			break;
		}
		case Opt_gid: {
			if (match_int(&args[0], &option))
				return -EINVAL;
			kgid_t gid = make_kgid(current_user_ns(), (gid_t)option);
			if (!gid_valid(gid))
				return -EINVAL;
			opts->gid = gid;
			opts->setgid = 1;
			break;
		}
		case Opt_mode:
			if (match_octal(&args[0], &option))
				return -EINVAL;
			opts->mode = option & S_IALLUGO;
			break;
		case Opt_ptmxmode:
			if (match_octal(&args[0], &option))
				return -EINVAL;
			opts->ptmxmode = option & S_IALLUGO;
			break;
		case Opt_newinstance:
			break;
		case Opt_max:
			if (match_int(&args[0], &option) || option < 0 || option > NR_UNIX98_PTY_MAX)
				return -EINVAL;
			opts->max = option;
			break;
		default:
			pr_err("devpts: called with bogus options\n");
			return -EINVAL;
		}
	}
	return 0;
}

static int mknod_ptmx(struct super_block *sb)
{
	struct dentry *root = sb->s_root;
	struct pts_fs_info *fsi = DEVPTS_SB(sb);
	struct pts_mount_opts *opts = &fsi->mount_opts;
	int rc = -ENOMEM;

	inode_lock(d_inode(root));
	if (fsi->ptmx_dentry) {
		rc = 0;
		goto out;
	}
	{
		struct dentry *dentry = d_alloc_name(root, "ptmx");
		if (!dentry) {
			pr_err("devpts: Unable to alloc dentry for ptmx node\n");
			goto out;
		}
		struct inode *inode = new_inode(sb);
		if (!inode) {
			pr_err("devpts: Unable to alloc inode for ptmx node\n");
			dput(dentry);
			goto out;
		}
		inode->i_ino = PTMX_MINOR_INO;
		inode->i_mtime = inode->i_atime = inode->i_ctime = current_time(inode);
		inode->i_uid = current_fsuid();
		inode->i_gid = current_fsgid();
		init_special_inode(inode, S_IFCHR | opts->ptmxmode, MKDEV(TTYAUX_MAJOR, PTMX_MINOR));
		d_add(dentry, inode);
		fsi->ptmx_dentry = dentry;
		rc = 0;
	}
out:
	inode_unlock(d_inode(root));
	return rc;
}

static void update_ptmx_mode(struct pts_fs_info *fsi)
{
	if (fsi->ptmx_dentry) {
		struct inode *inode = d_inode(fsi->ptmx_dentry);
		inode->i_mode = S_IFCHR | fsi->mount_opts.ptmxmode;
	}
}

static int devpts_remount(struct super_block *sb, int *flags, char *data)
{
	struct pts_fs_info *fsi = DEVPTS_SB(sb);
	int err = parse_mount_options(data, PARSE_REMOUNT, &fsi->mount_opts);

	/* The reset applies even when a later option was refused. */
	update_ptmx_mode(fsi);
	return err;
}

static int devpts_show_options(struct seq_file *seq, struct dentry *root)
{
	struct pts_fs_info *fsi = DEVPTS_SB(root->d_sb);
	struct pts_mount_opts *opts = &fsi->mount_opts;

	if (opts->setuid)
		seq_printf(seq, ",uid=%u", from_kuid_munged(&init_user_ns, opts->uid));
	if (opts->setgid)
		seq_printf(seq, ",gid=%u", from_kgid_munged(&init_user_ns, opts->gid));
	seq_printf(seq, ",mode=%03o", opts->mode);
	seq_printf(seq, ",ptmxmode=%03o", opts->ptmxmode);
	if (opts->max < NR_UNIX98_PTY_MAX)
		seq_printf(seq, ",max=%d", opts->max);
	return 0;
}

static const struct super_operations devpts_sops = {
	.statfs = simple_statfs,
	.remount_fs = devpts_remount,
	.show_options = devpts_show_options,
};

static int devpts_fill_super(struct super_block *s, void *data, int silent)
{
	s->s_iflags &= ~SB_I_NODEV;
	s->s_blocksize = 1024;
	s->s_blocksize_bits = 10;
	s->s_magic = DEVPTS_SUPER_MAGIC;
	s->s_op = &devpts_sops;
	s->s_d_op = &simple_dentry_operations;
	s->s_time_gran = 1;

	auto *fsi = static_cast<struct pts_fs_info *>(kzalloc(sizeof(struct pts_fs_info), GFP_KERNEL));
	if (!fsi)
		return -ENOMEM;
	ida_init(&fsi->allocated_ptys);
	fsi->mount_opts.mode = DEVPTS_DEFAULT_MODE;
	fsi->mount_opts.ptmxmode = DEVPTS_DEFAULT_PTMX_MODE;
	fsi->sb = s;
	s->s_fs_info = fsi;

	int error = parse_mount_options(static_cast<char *>(data), PARSE_MOUNT, &fsi->mount_opts);
	if (error)
		return error;

	struct inode *inode = new_inode(s);
	if (!inode)
		return -ENOMEM;
	inode->i_ino = 1;
	inode->i_mtime = inode->i_atime = inode->i_ctime = current_time(inode);
	inode->i_mode = S_IFDIR | 0755;
	inode->i_op = &simple_dir_inode_operations;
	inode->i_fop = &simple_dir_operations;
	set_nlink(inode, 2);

	s->s_root = d_make_root(inode);
	if (!s->s_root) {
		pr_err("devpts: get root dentry failed\n");
		return -ENOMEM;
	}
	error = mknod_ptmx(s);
	if (error) {
		dput(s->s_root);
		s->s_root = nullptr;
	}
	return error;
}

static struct dentry *devpts_mount(struct file_system_type *fs_type, int flags,
				   const char *dev_name, void *data)
{
	return mount_nodev(fs_type, flags, data, devpts_fill_super);
}

static void devpts_kill_sb(struct super_block *sb)
{
	struct pts_fs_info *fsi = DEVPTS_SB(sb);

	if (fsi)
		ida_destroy(&fsi->allocated_ptys);
	kfree(fsi);
	kill_litter_super(sb);
}

static struct file_system_type devpts_fs_type = {
	.name = "devpts",
	.fs_flags = FS_USERNS_MOUNT,
	.mount = devpts_mount,
	.kill_sb = devpts_kill_sb,
};

/* The "pts" beside a ptmx path must be the root of a devpts instance. */
static int devpts_ptmx_path(struct path *path)
{
	int err = path_pts(path);

	if (err)
		return err;
	struct super_block *sb = path->mnt->mnt_sb;
	if (sb->s_magic != DEVPTS_SUPER_MAGIC || path->mnt->mnt_root != sb->s_root)
		return -ENODEV;
	return 0;
}

extern "C" {

struct vfsmount *devpts_mntget(struct file *filp, struct pts_fs_info *fsi)
{
	struct path path = filp->f_path;
	int err = 0;

	path_get(&filp->f_path);
	/* A bind mount of the node itself: look at where it is mounted. */
	while (path.mnt->mnt_root == path.dentry)
		if (follow_up(&path) == 0)
			break;

	if (path.mnt->mnt_sb->s_magic != DEVPTS_SUPER_MAGIC || DEVPTS_SB(path.mnt->mnt_sb) != fsi)
		err = devpts_ptmx_path(&path);
	dput(path.dentry);
	if (!err) {
		if (DEVPTS_SB(path.mnt->mnt_sb) == fsi)
			return path.mnt;
		err = -ENODEV;
	}
	mntput(path.mnt);
	return (struct vfsmount *)ERR_PTR(err);
}

struct pts_fs_info *devpts_acquire(struct file *filp)
{
	struct pts_fs_info *result;
	struct path path = filp->f_path;

	path_get(&path);
	if (path.mnt->mnt_sb->s_magic != DEVPTS_SUPER_MAGIC) {
		int err = devpts_ptmx_path(&path);
		if (err) {
			result = (struct pts_fs_info *)ERR_PTR(err);
			goto out;
		}
	}
	{
		/* The instance stays alive while a master is open on it. */
		struct super_block *sb = path.mnt->mnt_sb;
		atomic_inc(&sb->s_active);
		result = DEVPTS_SB(sb);
	}
out:
	path_put(&path);
	return result;
}

void devpts_release(struct pts_fs_info *fsi)
{
	deactivate_super(fsi->sb);
}

int devpts_new_index(struct pts_fs_info *fsi)
{
	int index = -ENOSPC;

	/* Compared after the increment, so concurrent allocations never pass the limit. */
	if (atomic_inc_return(&pty_count) >=
	    (pty_limit - (fsi->mount_opts.reserve ? 0 : pty_reserve)))
		goto out;
	/* max=0 admits none (a negative bound would mean no bound to the allocator). */
	if (fsi->mount_opts.max > 0)
		index = ida_alloc_max(&fsi->allocated_ptys, fsi->mount_opts.max - 1, GFP_KERNEL);
out:
	if (index < 0)
		atomic_dec(&pty_count);
	return index;
}

void devpts_kill_index(struct pts_fs_info *fsi, int idx)
{
	ida_free(&fsi->allocated_ptys, (unsigned int)idx);
	atomic_dec(&pty_count);
}

struct dentry *devpts_pty_new(struct pts_fs_info *fsi, int index, void *priv)
{
	struct super_block *sb = fsi->sb;
	struct pts_mount_opts *opts = &fsi->mount_opts;
	struct dentry *root = sb->s_root;
	char s[12];

	struct inode *inode = new_inode(sb);
	if (!inode)
		return (struct dentry *)ERR_PTR(-ENOMEM);

	inode->i_ino = (unsigned long)index + 3;
	inode->i_uid = opts->setuid ? opts->uid : current_fsuid();
	inode->i_gid = opts->setgid ? opts->gid : current_fsgid();
	inode->i_mtime = inode->i_atime = inode->i_ctime = current_time(inode);
	init_special_inode(inode, S_IFCHR | opts->mode,
			   MKDEV(UNIX98_PTY_SLAVE_MAJOR, (unsigned int)index));

	sprintf(s, "%d", index);

	struct dentry *dentry = d_alloc_name(root, s);
	if (!dentry) {
		iput(inode);
		return (struct dentry *)ERR_PTR(-ENOMEM);
	}
	/* The allocation's reference stays until devpts_pty_kill. */
	dentry->d_fsdata = priv;
	d_add(dentry, inode);
	return dentry;
}

void *devpts_get_priv(struct dentry *dentry)
{
	if (dentry->d_sb->s_magic != DEVPTS_SUPER_MAGIC)
		return nullptr;
	return dentry->d_fsdata;
}

void devpts_pty_kill(struct dentry *dentry)
{
	WARN_ON_ONCE(dentry->d_sb->s_magic != DEVPTS_SUPER_MAGIC);

	dentry->d_fsdata = nullptr;
	drop_nlink(dentry->d_inode);
	d_drop(dentry);
	dput(dentry); /* the reference of devpts_pty_new */
}

} /* extern "C" */

static int __init init_devpts_fs(void)
{
	int err = register_filesystem(&devpts_fs_type);

	if (!err)
		register_sysctl("kernel/pty", pty_table);
	return err;
}
device_initcall(init_devpts_fs);
