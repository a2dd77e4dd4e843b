// SPDX-License-Identifier: GPL-2.0
/*
 * The "proc" file-system type: one super block per PID namespace, its
 * "hidepid=" and "gid=" options, and the root directory, which lists the
 * registered entries and then one directory per process.
 */
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/libfs.h>
#include <norva/init.h>
#include <norva/kref.h>
#include <norva/mount.h>
#include <norva/parser.h>
#include <norva/pid_namespace.h>
#include <norva/printk.h>
#include <norva/readdir.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/slab.h>
#include <norva/seq_file.h>
#include <norva/stat.h>
#include <norva/string.h>
#include <norva/user_namespace.h>

#include "internal.h"
#include "proc_sysctl.h"

#define PROC_SUPER_MAGIC 0x9fa0
#define PROC_ROOT_INO 1
/* The deepest stacking allowed: nothing may be stacked on proc. */
#define FILESYSTEM_MAX_STACK_DEPTH 2


enum { Opt_gid, Opt_hidepid, Opt_err };

static const match_table_t tokens = {
	{ Opt_hidepid, "hidepid=%u" },
	{ Opt_gid, "gid=%u" },
	{ Opt_err, nullptr },
};

extern "C" int proc_parse_options(char *options, struct pid_namespace *pid)
{
	char *p;
	substring_t args[MAX_OPT_ARGS];
	int option;

	if (!options)
		return 1;

	while ((p = strsep(&options, ",")) != nullptr) {
		int token;

		if (!*p)
			continue;
		args[0].to = args[0].from = nullptr;
		token = match_token(p, tokens, args);
		switch (token) {
		case Opt_gid:
			if (match_int(&args[0], &option))
				return 0;
			pid->pid_gid = make_kgid(current_user_ns(), option);
			break;
		case Opt_hidepid:
			if (match_int(&args[0], &option))
				return 0;
			if ((unsigned int)option > HIDEPID_INVISIBLE) {
				pr_err("proc: hidepid value must be between 0 and 2.\n");
				return 0;
			}
			pid->hide_pid = option;
			break;
		default:
			pr_err("proc: unrecognized mount option \"%s\" or missing value\n", p);
			return 0;
		}
	}
	return 1;
}

extern "C" int proc_remount(struct super_block *sb, int *flags, char *data)
{
	struct pid_namespace *pid = (struct pid_namespace *)sb->s_fs_info;

	/* Nothing of proc is ever dirty, so there is nothing to synchronise first. */
	return !proc_parse_options(data, pid) ? -EINVAL : 0;
}

extern "C" int proc_show_options(struct seq_file *seq, struct dentry *root)
{
	struct super_block *sb = root->d_sb;
	struct pid_namespace *pid = (struct pid_namespace *)sb->s_fs_info;

	if (!gid_eq(pid->pid_gid, GLOBAL_ROOT_GID))
		seq_printf(seq, ",gid=%u", from_kgid_munged(&init_user_ns, pid->pid_gid));
	if (pid->hide_pid != HIDEPID_OFF)
		seq_printf(seq, ",hidepid=%u", pid->hide_pid);
	return 0;
}

/*
 * Only the initial PID namespace exists, and its reference is not counted,
 * so a super block takes and drops no namespace reference.
 */
extern "C" int proc_fill_super(struct super_block *s, void *data, int silent)
{
	struct pid_namespace *ns = (struct pid_namespace *)s->s_fs_info;
	struct inode *root_inode;
	int ret;

	/* A kernel-internal mount passes the namespace, not options. */
	if (!proc_parse_options((char *)data, ns))
		return -EINVAL;

	/* User space would break if executables or devices appear on proc. */
	s->s_iflags |= SB_I_USERNS_VISIBLE | SB_I_NOEXEC | SB_I_NODEV;
	s->s_flags |= SB_NODIRATIME | SB_NOSUID | SB_NOEXEC;
	s->s_blocksize = 1024;
	s->s_blocksize_bits = 10;
	s->s_magic = PROC_SUPER_MAGIC;
	s->s_op = &proc_sops;
	s->s_time_gran = 1;
	/* Stacking file systems would recurse through it otherwise. */
	s->s_stack_depth = FILESYSTEM_MAX_STACK_DEPTH;

	pde_get(&proc_root);
	root_inode = proc_get_inode(s, &proc_root);
	if (!root_inode) {
		pr_err("proc_fill_super: get root inode failed\n");
		return -ENOMEM;
	}
	s->s_root = d_make_root(root_inode);
	if (!s->s_root) {
		pr_err("proc_fill_super: allocate dentry failed\n");
		return -ENOMEM;
	}
	ret = proc_setup_self(s);
	if (ret)
		return ret;
	return proc_setup_thread_self(s);
}

static struct dentry *proc_mount(struct file_system_type *fs_type, int flags,
				 const char *dev_name, void *data)
{
	struct pid_namespace *ns;
	struct dentry *root;

	if (flags & SB_KERNMOUNT) {
		ns = (struct pid_namespace *)data;
		data = nullptr;
	} else {
		ns = task_active_pid_ns(current);
	}

	if ((flags & SB_KERNMOUNT) || !data)
		return mount_ns(fs_type, flags, data, ns, &init_user_ns, proc_fill_super);

	/*
	 * A mount from user space nearly always finds the super block that the
	 * namespace's internal mount made, and fill_super does not run for it.
	 * Its options are applied here as a remount would apply them, so that
	 * asking for hidepid= or gid= never silently yields an unprotected
	 * mount. Parsing twice (when fill_super did run) sets the same values;
	 * the copy is parsed because parsing splits the text in place.
	 */
	char *opts = kstrdup((const char *)data, GFP_KERNEL);

	if (!opts)
		return (struct dentry *)ERR_PTR(-ENOMEM);
	root = mount_ns(fs_type, flags, data, ns, &init_user_ns, proc_fill_super);
	if (!IS_ERR(root) && !proc_parse_options(opts, ns)) {
		struct super_block *sb = root->d_sb;

		dput(root);
		deactivate_locked_super(sb);
		root = (struct dentry *)ERR_PTR(-EINVAL);
	}
	kfree(opts);
	return root;
}

static void proc_kill_sb(struct super_block *sb)
{
	struct pid_namespace *ns = (struct pid_namespace *)sb->s_fs_info;

	if (ns->proc_self)
		dput(ns->proc_self);
	if (ns->proc_thread_self)
		dput(ns->proc_thread_self);
	kill_anon_super(sb);
}

struct file_system_type proc_fs_type = {
	.name = "proc",
	.fs_flags = FS_USERNS_MOUNT,
	.mount = proc_mount,
	.kill_sb = proc_kill_sb,
};

static int proc_root_getattr(const struct path *path, struct kstat *stat, u32 request_mask,
			     unsigned int query_flags)
{
	generic_fillattr(d_inode(path->dentry), stat);
	stat->nlink = proc_root.nlink + nr_processes();
	return 0;
}

static struct dentry *proc_root_lookup(struct inode *dir, struct dentry *dentry,
				       unsigned int flags)
{
	if (!proc_pid_lookup(dentry, flags))
		return nullptr;
	return proc_lookup(dir, dentry, flags);
}

static int proc_root_readdir(struct file *file, struct dir_context *ctx)
{
	if (ctx->pos < FIRST_PROCESS_ENTRY) {
		int error = proc_readdir(file, ctx);

		if (unlikely(error <= 0))
			return error;
		ctx->pos = FIRST_PROCESS_ENTRY;
	}
	return proc_pid_readdir(file, ctx);
}

const struct file_operations proc_root_operations = {
	.llseek = generic_file_llseek,
	.read = generic_read_dir,
	.iterate_shared = proc_root_readdir,
};

const struct inode_operations proc_root_inode_operations = {
	.lookup = proc_root_lookup,
	.getattr = proc_root_getattr,
};

struct proc_dir_entry proc_root = {
	.in_use = ATOMIC_INIT(0),
	.refcnt = REFCOUNT_INIT(1),
	.pde_openers = LIST_HEAD_INIT(proc_root.pde_openers),
	.pde_unload_lock = __SPIN_LOCK_UNLOCKED(proc_root.pde_unload_lock),
	.pde_unload_completion = nullptr,
	.proc_iops = &proc_root_inode_operations,
	.proc_fops = &proc_root_operations,
	.proc_dops = &proc_misc_dentry_ops,
	.seq_ops = nullptr,
	.write = nullptr,
	.data = nullptr,
	.state_size = 0,
	.low_ino = PROC_ROOT_INO,
	.nlink = 2,
	.uid = GLOBAL_ROOT_UID,
	.gid = GLOBAL_ROOT_GID,
	.size = 0,
	.parent = &proc_root,
	.subdir = RB_ROOT,
	.subdir_node = {},
	.name = proc_root.inline_name,
	.mode = S_IFDIR | S_IRUGO | S_IXUGO,
	.namelen = 5,
	.inline_name = "/proc",
};

extern "C" {

void __init proc_root_init(void)
{
	proc_init_kmemcache();
	set_proc_pid_nlink();
	proc_self_init();
	proc_thread_self_init();
	proc_symlink("mounts", nullptr, "self/mounts");
	/* /proc/net is made by its own service when it exists. */
	proc_tty_init();
	proc_mkdir("fs", nullptr);
	proc_mkdir("driver", nullptr);
	proc_create_mount_point("fs/nfsd");
	proc_sys_init();
	proc_mkdir("bus", nullptr);
	register_filesystem(&proc_fs_type);
}

int pid_ns_prepare_proc(struct pid_namespace *ns)
{
	struct vfsmount *mnt = kern_mount_data(&proc_fs_type, ns);

	if (IS_ERR(mnt))
		return PTR_ERR(mnt);
	ns->proc_mnt = mnt;
	return 0;
}

void pid_ns_release_proc(struct pid_namespace *ns)
{
	kern_unmount(ns->proc_mnt);
}

} /* extern "C" */
