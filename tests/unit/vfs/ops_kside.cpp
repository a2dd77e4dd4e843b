// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side half of the directory, attribute and descriptor-call tests:
 * a mount namespace over "opsfs" (an in-memory file system built on the
 * simple file-system library, ramfs-like: every name is a pinned dentry),
 * the task's root, working directory and credentials, and a few probes.
 * The task itself and its services are vfs_kside.cpp's.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/fcntl.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/ramfs.h>
#include <norva/pagemap.h>
#include <norva/fs_struct.h>
#include <norva/libfs.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/nsproxy.h>
#include <norva/radix-tree.h>
#include <norva/readdir.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/sched/signal.h>
#include <norva/stat.h>
#include <uapi/norva/resource.h>
#include <norva/slab.h>
#include <norva/statfs.h>
#include <norva/string.h>
#include <norva/user_namespace.h>
#include "../../../fs/mount.h"
#include "ops_host.h"

DEFINE_RWLOCK(tasklist_lock);
struct nsproxy init_nsproxy;
static struct fs_struct ox_fs;
static struct group_info *ox_groups;
static bool ox_booting; /* the start-up mounts run privileged */
static unsigned int ox_max_links;
static int ox_fasyncs;

struct task_struct init_task;
unsigned long __per_cpu_offset[NR_CPUS];
int overflowuid = 65534, overflowgid = 65534;

extern "C" {
/* The root's RAM file system, as these tests see it: an empty directory tree. */
int init_ramfs_fs(void) { return 0; }
int ramfs_fill_super(struct super_block *sb, void *data, int silent)
{
	static const struct tree_descr no_files[] = { { "", nullptr, 0 } };

	return simple_fill_super(sb, 0x858458f6, no_files);
}
/* opsfs keeps no pages in a page cache, so a new size drops nothing. */
void truncate_setsize(struct inode *inode, loff_t newsize)
{
	BUG_ON(inode->i_mapping->nrpages);
	i_size_write(inode, newsize);
}
/* One CPU. */
void __percpu *__alloc_percpu(size_t size, size_t align) { return (void __percpu *)kzalloc(size, GFP_KERNEL); }
void free_percpu(void __percpu *ptr) { kfree((void *)ptr); }

/* Only the initial user namespace, every id mapping to itself. */
uid_t from_kuid(struct user_namespace *to, kuid_t uid) { return __kuid_val(uid); }
uid_t from_kuid_munged(struct user_namespace *to, kuid_t uid)
{
	return uid_valid(uid) ? __kuid_val(uid) : (uid_t)overflowuid;
}
gid_t from_kgid_munged(struct user_namespace *to, kgid_t gid)
{
	return gid_valid(gid) ? __kgid_val(gid) : (gid_t)overflowgid;
}
bool kgid_has_mapping(struct user_namespace *ns, kgid_t gid) { return gid_valid(gid); }

/*
 * One process: the test task is thread, process and process group 42, the
 * only number the pid lookups find. Signals sent to it are recorded.
 */
static struct pid ox_pid;
static struct ox_signal_log ox_sigs;

struct pid *find_vpid(int nr) { return nr == OX_PID ? &ox_pid : nullptr; }
int pid_vnr(struct pid *pid) { return pid ? pid->numbers[0].nr : 0; }
/* The one pid is static: references need no count. */
void put_pid(struct pid *pid) { BUG_ON(pid && pid != &ox_pid); }
struct task_struct *pid_task(struct pid *pid, enum pid_type type) { return pid == &ox_pid ? current : nullptr; }

int force_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *t)
{
	struct ox_signal *rec;

	if (sig <= 0 || sig > _NSIG)
		return -EINVAL;
	if (ox_sigs.full)
		return -EAGAIN;
	rec = &ox_sigs.sig[ox_sigs.n++ % OX_MAX_SIGNALS];
	rec->signo = sig;
	rec->code = info->si_code;
	memcpy(&rec->band, &info->_sifields, sizeof(rec->band));
	memcpy(&rec->fd, (char *)&info->_sifields + sizeof(long), sizeof(rec->fd));
	return 0;
}

int send_sig(int sig, struct task_struct *t, int priv)
{
	struct ox_signal *rec = &ox_sigs.sig[ox_sigs.n++ % OX_MAX_SIGNALS];

	rec->signo = sig;
	rec->code = priv ? SI_KERNEL : SI_USER;
	rec->band = rec->fd = 0;
	return 0;
}

/* Credentials: copies of the task's, installed and restored. */
struct cred *prepare_creds(void)
{
	struct cred *c = (struct cred *)kmalloc(sizeof(*c), GFP_KERNEL);

	if (c) {
		*c = *current->cred;
		atomic_set(&c->usage, 1);
	}
	return c;
}
const struct cred *override_creds(const struct cred *new_cred)
{
	const struct cred *old = current->cred;

	current->cred = new_cred;
	return old;
}
void revert_creds(const struct cred *old) { current->cred = old; }

/* The effective set of the task's subjective credentials, as the mask ox_set_caps gave. */
bool capable(int cap)
{
	if (ox_booting)
		return true;
	return current_cred()->cap_effective.cap[CAP_TO_INDEX(cap)] & CAP_TO_MASK(cap);
}
bool ns_capable(struct user_namespace *ns, int cap) { return capable(cap); }
bool capable_wrt_inode_uidgid(const struct inode *inode, int cap) { return capable(cap); }
}

/* ---- opsfs ---- */

#define OPSFS_MAGIC 0x6f707366

static struct fasync_struct *ox_async_queue;

static int opsfs_fasync(int fd, struct file *file, int on)
{
	ox_fasyncs++;
	return fasync_helper(fd, file, on, &ox_async_queue);
}

static long opsfs_fallocate(struct file *file, int mode, loff_t offset, loff_t len)
{
	struct inode *inode = file_inode(file);

	if (!(mode & 0x1) && offset + len > inode->i_size)
		i_size_write(inode, offset + len);
	return 0;
}

static const struct file_operations opsfs_file_operations = {
	.llseek = generic_file_llseek,
	.fasync = opsfs_fasync,
	.fallocate = opsfs_fallocate,
};

extern const struct inode_operations opsfs_dir_inode_operations;

static struct inode *opsfs_get_inode(struct super_block *sb, umode_t mode, dev_t dev)
{
	struct inode *inode = new_inode(sb);

	if (!inode)
		return nullptr;
	inode->i_ino = get_next_ino();
	inode->i_mode = mode;
	inode->i_uid = current_fsuid();
	inode->i_gid = current_fsgid();
	inode->i_atime = inode->i_mtime = inode->i_ctime = current_time(inode);
	switch (mode & S_IFMT) {
	case S_IFDIR:
		inode->i_op = &opsfs_dir_inode_operations;
		inode->i_fop = &simple_dir_operations;
		inc_nlink(inode);
		break;
	case S_IFLNK:
		inode->i_op = &simple_symlink_inode_operations;
		break;
	case S_IFREG:
		inode->i_op = &empty_iops;
		inode->i_fop = &opsfs_file_operations;
		break;
	default:
		init_special_inode(inode, mode, dev);
		break;
	}
	return inode;
}

static int opsfs_mknod(struct inode *dir, struct dentry *dentry, umode_t mode, dev_t dev)
{
	struct inode *inode = opsfs_get_inode(dir->i_sb, mode, dev);

	if (!inode)
		return -ENOSPC;
	d_instantiate(dentry, inode);
	dget(dentry);
	dir->i_mtime = dir->i_ctime = current_time(dir);
	return 0;
}

static int opsfs_mkdir(struct inode *dir, struct dentry *dentry, umode_t mode)
{
	int retval = opsfs_mknod(dir, dentry, mode | S_IFDIR, 0);

	if (!retval)
		inc_nlink(dir);
	return retval;
}

static int opsfs_create(struct inode *dir, struct dentry *dentry, umode_t mode, bool excl)
{
	return opsfs_mknod(dir, dentry, mode | S_IFREG, 0);
}

static int opsfs_symlink(struct inode *dir, struct dentry *dentry, const char *symname)
{
	struct inode *inode = opsfs_get_inode(dir->i_sb, S_IFLNK | 0777, 0);

	if (!inode)
		return -ENOSPC;
	inode->i_link = kstrdup(symname, GFP_KERNEL);
	i_size_write(inode, strlen(symname));
	d_instantiate(dentry, inode);
	dget(dentry);
	return 0;
}

/* Exchange moves a subdirectory's ".." link between the parents. */
static int opsfs_rename(struct inode *old_dir, struct dentry *old_dentry, struct inode *new_dir,
			struct dentry *new_dentry, unsigned int flags)
{
	if (flags & RN_EXCHANGE) {
		bool old_is_dir = d_is_dir(old_dentry), new_is_dir = d_is_dir(new_dentry);

		if (old_dir != new_dir && old_is_dir != new_is_dir) {
			if (old_is_dir) {
				drop_nlink(old_dir);
				inc_nlink(new_dir);
			} else {
				drop_nlink(new_dir);
				inc_nlink(old_dir);
			}
		}
		return 0;
	}
	return simple_rename(old_dir, old_dentry, new_dir, new_dentry, flags);
}

extern const struct inode_operations opsfs_dir_inode_operations = {
	.lookup = simple_lookup,
	.create = opsfs_create,
	.link = simple_link,
	.unlink = simple_unlink,
	.symlink = opsfs_symlink,
	.mkdir = opsfs_mkdir,
	.rmdir = simple_rmdir,
	.mknod = opsfs_mknod,
	.rename = opsfs_rename,
};

static u64 ox_blocks = 1000;

static int opsfs_statfs(struct dentry *dentry, struct kstatfs *buf)
{
	int err = simple_statfs(dentry, buf);

	buf->f_blocks = ox_blocks;
	buf->f_files = ~0ULL;
	buf->f_ffree = ~0ULL;
	return err;
}

static const struct super_operations opsfs_ops = {
	.drop_inode = generic_delete_inode,
	.statfs = opsfs_statfs,
};

static int opsfs_fill_super(struct super_block *sb, void *data, int silent)
{
	struct inode *inode;

	sb->s_magic = OPSFS_MAGIC;
	sb->s_op = &opsfs_ops;
	sb->s_maxbytes = MAX_LFS_FILESIZE;
	sb->s_max_links = ox_max_links;
	sb->s_time_gran = 1;
	inode = opsfs_get_inode(sb, S_IFDIR | 0755, 0);
	sb->s_root = d_make_root(inode);
	return sb->s_root ? 0 : -ENOMEM;
}

static struct dentry *opsfs_mount(struct file_system_type *fs_type, int flags, const char *dev_name,
				  void *data)
{
	return mount_nodev(fs_type, flags, data, opsfs_fill_super);
}

static struct file_system_type opsfs_type = {
	.name = "opsfs",
	.mount = opsfs_mount,
	.kill_sb = kill_litter_super,
};

/* ---- The world ---- */

extern "C" void ox_set_ids(unsigned int uid, unsigned int gid)
{
	struct cred *cred = (struct cred *)current->cred;

	cred->uid = cred->euid = cred->suid = cred->fsuid = KUIDT_INIT(uid);
	cred->gid = cred->egid = cred->sgid = cred->fsgid = KGIDT_INIT(gid);
}

extern "C" void ox_set_caps(unsigned long mask)
{
	struct cred *cred = (struct cred *)current->cred;

	cred->cap_effective.cap[0] = cred->cap_permitted.cap[0] = (u32)mask;
	cred->cap_effective.cap[1] = cred->cap_permitted.cap[1] = 0;
}

extern "C" void ox_reset(unsigned int max_links)
{
	static bool booted;
	struct vfsmount *mnt;
	struct path root;

	if (!booted) {
		booted = true;
		/* The caches' start-up mounts the initial rootfs namespace. */
		current->nsproxy = init_task.nsproxy = &init_nsproxy;
		current->fs = &init_fs;
		/* Its thread flags (no signal pending) live at the foot of the stack. */
		current->stack = &init_thread_union;
		ox_booting = true;
		radix_tree_init();
		vfx_boot();
		fcntl_init();
		ox_booting = false;
		register_filesystem(&opsfs_type);
		spin_lock_init(&ox_fs.lock);
		ox_groups = (struct group_info *)kzalloc(sizeof(*ox_groups), GFP_KERNEL);
		atomic_set(&ox_groups->usage, 1);
		((struct cred *)current->cred)->group_info = ox_groups;
	}
	vfx_files_reset(1024);
	ox_set_ids(0, 0);
	ox_set_caps(~0UL);
	current->signal->rlim[RLIMIT_FSIZE].rlim_cur = RLIM_INFINITY;
	ox_max_links = max_links;
	ox_blocks = 1000;
	ox_fasyncs = 0;
	memset(&ox_sigs, 0, sizeof(ox_sigs));
	ox_pid.numbers[0].nr = OX_PID;
	for (int i = 0; i < PIDTYPE_MAX; i++)
		INIT_HLIST_HEAD(&ox_pid.tasks[i]);
	/* The process group's member list, walked for group owners. */
	hlist_add_head(&current->pid_links[PIDTYPE_PGID], &ox_pid.tasks[PIDTYPE_PGID]);

	/* Each test gets its own namespace rooted at a fresh opsfs. */
	mnt = vfs_kern_mount(&opsfs_type, 0, "opsfs", nullptr);
	init_nsproxy.mnt_ns = create_mnt_ns(mnt);
	root.mnt = mnt;
	root.dentry = mnt->mnt_root;
	ox_fs.users = 1;
	ox_fs.umask = 0;
	current->fs = &ox_fs;
	set_fs_root(&ox_fs, &root);
	set_fs_pwd(&ox_fs, &root);
}

/* Attach a new opsfs (or a bind of from) on path; read-only when asked. */
extern "C" int ox_mount(const char *from, const char *name, int readonly)
{
	struct path path, old;
	struct vfsmount *mnt;
	struct mountpoint *mp;
	int err = kern_path(name, LK_FOLLOW, &path);

	if (err)
		return err;
	if (from) {
		err = kern_path(from, LK_FOLLOW, &old);
		if (err) {
			path_put(&path);
			return err;
		}
		mnt = mnt_clone_internal(&old);
		path_put(&old);
		if (!IS_ERR(mnt))
			mnt->mnt_flags &= ~MNT_INTERNAL;
	} else {
		mnt = vfs_kern_mount(&opsfs_type, 0, "opsfs", nullptr);
	}
	if (IS_ERR(mnt)) {
		path_put(&path);
		return PTR_ERR(mnt);
	}
	if (readonly)
		mnt->mnt_flags |= MNT_READONLY;
	mp = lock_mount(&path);
	if (IS_ERR(mp)) {
		err = PTR_ERR(mp);
	} else {
		err = graft_tree(real_mount(mnt), real_mount(path.mnt), mp);
		unlock_mount(mp);
	}
	if (err)
		mntput(mnt);
	path_put(&path);
	return err;
}

/* ---- Probes ---- */

static int with_inode(const char *name, unsigned int flags, long *out, long (*fn)(struct inode *))
{
	struct path path;
	int err = kern_path(name, flags, &path);

	if (err)
		return err;
	*out = fn(path.dentry->d_inode);
	path_put(&path);
	return 0;
}

extern "C" long ox_ino(const char *name)
{
	long v;
	int err = with_inode(name, 0, &v, [](struct inode *i) { return (long)i->i_ino; });

	return err ? err : v;
}

extern "C" long ox_nlink(const char *name)
{
	long v;
	int err = with_inode(name, 0, &v, [](struct inode *i) { return (long)i->i_nlink; });

	return err ? err : v;
}

extern "C" long ox_mode(const char *name)
{
	long v;
	int err = with_inode(name, 0, &v, [](struct inode *i) { return (long)i->i_mode; });

	return err ? err : v;
}

extern "C" long ox_uid(const char *name)
{
	long v;
	int err = with_inode(name, 0, &v, [](struct inode *i) { return (long)__kuid_val(i->i_uid); });

	return err ? err : v;
}

extern "C" long ox_gid(const char *name)
{
	long v;
	int err = with_inode(name, 0, &v, [](struct inode *i) { return (long)__kgid_val(i->i_gid); });

	return err ? err : v;
}

extern "C" long long ox_size(const char *name)
{
	struct path path;
	long long v;
	int err = kern_path(name, 0, &path);

	if (err)
		return err;
	v = i_size_read(path.dentry->d_inode);
	path_put(&path);
	return v;
}

extern "C" long long ox_mtime(const char *name)
{
	struct path path;
	long long v;
	int err = kern_path(name, 0, &path);

	if (err)
		return err;
	v = path.dentry->d_inode->i_mtime.tv_sec;
	path_put(&path);
	return v;
}

extern "C" long long ox_atime(const char *name)
{
	struct path path;
	long long v;
	int err = kern_path(name, 0, &path);

	if (err)
		return err;
	v = path.dentry->d_inode->i_atime.tv_sec;
	path_put(&path);
	return v;
}

extern "C" int ox_set_iflags(const char *name, unsigned int flags)
{
	struct path path;
	int err = kern_path(name, 0, &path);

	if (err)
		return err;
	path.dentry->d_inode->i_flags |= flags;
	path_put(&path);
	return 0;
}

extern "C" int ox_set_size(const char *name, long long size)
{
	struct path path;
	int err = kern_path(name, 0, &path);

	if (err)
		return err;
	i_size_write(path.dentry->d_inode, size);
	path_put(&path);
	return 0;
}

extern "C" int ox_set_ino(const char *name, unsigned long ino)
{
	struct path path;
	int err = kern_path(name, 0, &path);

	if (err)
		return err;
	path.dentry->d_inode->i_ino = ino;
	path_put(&path);
	return 0;
}

extern "C" void ox_set_blocks(unsigned long long blocks) { ox_blocks = blocks; }
extern "C" int ox_fasync_calls(void) { return ox_fasyncs; }
extern "C" void ox_kill_fasync(int sig, int band) { kill_fasync(&ox_async_queue, sig, band); }
extern "C" bool ox_fasync_listed(void) { return ox_async_queue != nullptr; }

/* The owner pid of a descriptor's file, as f_getown reports it. */
extern "C" int ox_getown(int fd)
{
	struct file *f = fget(fd);
	int v;

	if (!f)
		return -EBADF;
	v = f_getown(f);
	fput(f);
	return v;
}

extern "C" void ox_flush_fput(void) { vfx_flush_fput(); }

extern "C" struct ox_signal_log *ox_signals(void) { return &ox_sigs; }

/* The file-size limit (RLIM_INFINITY: none). */
extern "C" void ox_set_fsize_limit(unsigned long limit) { current->signal->rlim[RLIMIT_FSIZE].rlim_cur = limit; }

/* Byte accounting on a fresh inode with blocks and bytes preset; the two after adding bytes. */
extern "C" void ox_add_bytes(unsigned long blocks, unsigned int bytes, long long add, bool sub,
			     unsigned long *out_blocks, unsigned int *out_bytes)
{
	struct inode *inode = new_inode(current->fs->root.mnt->mnt_sb);

	inode->i_blocks = blocks;
	inode->i_bytes = (unsigned short)bytes;
	if (sub)
		inode_sub_bytes(inode, add);
	else
		inode_add_bytes(inode, add);
	*out_blocks = (unsigned long)inode->i_blocks;
	*out_bytes = inode->i_bytes;
	iput(inode);
}
