// SPDX-License-Identifier: GPL-2.0
/*
 * The path tests' kernel side: a small in-memory file system built on the
 * simple file-system library ("tfs": directories kept in the dentry cache,
 * files that are only inodes, symbolic links with their body in i_link),
 * the one task the tests run as, and the operations the tests drive.
 */
#include <norva/fs.h>
#include <norva/dcache.h>
#include <norva/file.h>
#include <norva/fs_struct.h>
#include <norva/libfs.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/open.h>
#include <norva/path.h>
#include <norva/cred.h>
#include <norva/nsproxy.h>
#include <norva/user_namespace.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/radix-tree.h>
#include <uapi/norva/sched.h>
#include <norva/readdir.h>
#include <norva/container_of.h>
#include <norva/sched/signal.h>
#include "../../../fs/mount.h"
#include "path_kside.h"

int pt_supers_killed;

/* ---- The task ---- */

struct user_namespace init_user_ns;
struct nsproxy init_nsproxy;
struct task_struct init_task;
DEFINE_RWLOCK(tasklist_lock);
static struct cred task_cred;
static struct group_info *task_groups;

extern "C" struct task_struct *get_current(void)
{
	return &init_task;
}

void pt_set_ids(unsigned int fsuid, unsigned int fsgid, const unsigned int *groups, int ngroups)
{
	task_cred.fsuid = KUIDT_INIT(fsuid);
	task_cred.fsgid = KGIDT_INIT(fsgid);
	kfree(task_groups);
	task_groups = (struct group_info *)kzalloc(sizeof(*task_groups) + ngroups * sizeof(kgid_t),
						   GFP_KERNEL);
	task_groups->ngroups = ngroups;
	for (int i = 0; i < ngroups; i++)
		task_groups->gid[i] = KGIDT_INIT(groups[i]);
	task_cred.group_info = task_groups;
}

void pt_set_protected_symlinks(int on)
{
	sysctl_protected_symlinks = on;
}

void pt_set_umask(int mask)
{
	init_task.fs->umask = mask;
}

/* ---- The test file system ---- */

#define TFS_MAGIC 0x74667321

static const struct file_operations tfs_file_operations = {};
extern const struct inode_operations tfs_dir_inode_operations;

static struct inode *tfs_get_inode(struct super_block *sb, const struct inode *dir, umode_t mode)
{
	struct inode *inode = new_inode(sb);

	if (!inode)
		return nullptr;
	inode->i_ino = get_next_ino();
	inode->i_mode = mode;
	inode->i_uid = current_fsuid();
	inode->i_gid = current_fsgid();
	switch (mode & S_IFMT) {
	case S_IFDIR:
		inode->i_op = &tfs_dir_inode_operations;
		inode->i_fop = &simple_dir_operations;
		inc_nlink(inode);
		break;
	case S_IFLNK:
		inode->i_op = &simple_symlink_inode_operations;
		break;
	default:
		inode->i_op = &empty_iops;
		inode->i_fop = &tfs_file_operations;
		break;
	}
	return inode;
}

/* A new inode for dentry, pinned in the cache by an extra reference. */
static int tfs_mknod(struct inode *dir, struct dentry *dentry, umode_t mode, dev_t dev)
{
	struct inode *inode = tfs_get_inode(dir->i_sb, dir, mode);

	if (!inode)
		return -ENOSPC;
	inode->i_rdev = dev;
	d_instantiate(dentry, inode);
	dget(dentry);
	dir->i_mtime = dir->i_ctime = current_time(dir);
	return 0;
}

static int tfs_mkdir(struct inode *dir, struct dentry *dentry, umode_t mode)
{
	int retval = tfs_mknod(dir, dentry, mode | S_IFDIR, 0);

	if (!retval)
		inc_nlink(dir);
	return retval;
}

static int tfs_create(struct inode *dir, struct dentry *dentry, umode_t mode, bool excl)
{
	return tfs_mknod(dir, dentry, mode | S_IFREG, 0);
}

static int tfs_symlink(struct inode *dir, struct dentry *dentry, const char *symname)
{
	struct inode *inode = tfs_get_inode(dir->i_sb, dir, S_IFLNK | 0777);

	if (!inode)
		return -ENOSPC;
	inode->i_link = kstrdup(symname, GFP_KERNEL);
	inode->i_size = strlen(symname);
	d_instantiate(dentry, inode);
	dget(dentry);
	return 0;
}

/* An unnamed file: its dentry is never hashed, its inode has no link. */
static int tfs_tmpfile(struct inode *dir, struct dentry *dentry, umode_t mode)
{
	struct inode *inode = tfs_get_inode(dir->i_sb, dir, mode);

	if (!inode)
		return -ENOSPC;
	clear_nlink(inode);
	d_instantiate(dentry, inode);
	return 0;
}

extern const struct inode_operations tfs_dir_inode_operations = {
	.lookup = simple_lookup,
	.create = tfs_create,
	.link = simple_link,
	.unlink = simple_unlink,
	.symlink = tfs_symlink,
	.mkdir = tfs_mkdir,
	.rmdir = simple_rmdir,
	.mknod = tfs_mknod,
	.rename = simple_rename,
	.tmpfile = tfs_tmpfile,
};

static int tfs_fill_super(struct super_block *sb, void *data, int silent)
{
	struct inode *inode;

	sb->s_magic = TFS_MAGIC;
	sb->s_op = &simple_super_operations;
	inode = tfs_get_inode(sb, nullptr, S_IFDIR | 0755);
	sb->s_root = d_make_root(inode);
	return sb->s_root ? 0 : -ENOMEM;
}

static struct dentry *tfs_mount(struct file_system_type *fs_type, int flags, const char *dev_name,
				void *data)
{
	return mount_nodev(fs_type, flags, data, tfs_fill_super);
}

static struct file_system_type tfs_type = {
	.name = "tfs",
	.mount = tfs_mount,
	.kill_sb = kill_litter_super,
};

/* ---- The world ---- */

static bool booted;
static struct fs_struct task_fs;

void pt_reset(void)
{
	struct vfsmount *mnt;
	struct mnt_namespace *ns;
	struct path root;

	if (!booted) {
		booted = true;
		radix_tree_init();
		names_cachep = kmem_cache_create("names_cache", PATH_MAX, 0, 0, nullptr);
		fs_cachep = kmem_cache_create("fs_cache", sizeof(struct fs_struct), 0, 0, nullptr);
		INIT_LIST_HEAD(&init_task.tasks);
		init_task.cred = init_task.real_cred = &task_cred;
		init_task.nsproxy = &init_nsproxy;
		init_task.fs = &init_fs;
		spin_lock_init(&init_task.alloc_lock);
		register_filesystem(&tfs_type);
		/* Start-up: the caches, the hashes and the rootfs namespace. */
		mnt_init();
	}
	pt_set_ids(0, 0, nullptr, 0);
	pt_set_caps(0);
	sysctl_protected_symlinks = 1;

	/* Each test gets its own namespace, rooted at a fresh test file system. */
	mnt = vfs_kern_mount(&tfs_type, 0, "tfs", nullptr);
	ns = create_mnt_ns(mnt);
	init_nsproxy.mnt_ns = ns;
	root.mnt = mnt;
	root.dentry = mnt->mnt_root;
	spin_lock_init(&task_fs.lock);
	task_fs.users = 1;
	task_fs.umask = 0;
	init_task.fs = &task_fs;
	set_fs_root(&task_fs, &root);
	set_fs_pwd(&task_fs, &root);
}

/* ---- Tree building ---- */

typedef int (*make_fn)(struct inode *dir, struct dentry *dentry, const void *arg);

static int make_at(const char *name, make_fn fn, const void *arg)
{
	struct path parent;
	struct dentry *dentry = kern_path_locked(name, &parent);
	int err;

	if (IS_ERR(dentry))
		return PTR_ERR(dentry);
	err = dentry->d_inode ? -EEXIST : fn(parent.dentry->d_inode, dentry, arg);
	inode_unlock(parent.dentry->d_inode);
	dput(dentry);
	path_put(&parent);
	return err;
}

static int do_mkdir(struct inode *dir, struct dentry *dentry, const void *arg)
{
	return dir->i_op->mkdir(dir, dentry, *(const unsigned int *)arg);
}

static int do_mknod(struct inode *dir, struct dentry *dentry, const void *arg)
{
	return dir->i_op->mknod(dir, dentry, *(const unsigned int *)arg, 0);
}

static int do_symlink(struct inode *dir, struct dentry *dentry, const void *arg)
{
	return dir->i_op->symlink(dir, dentry, (const char *)arg);
}

int pt_mkdir(const char *path, unsigned int mode)
{
	return make_at(path, do_mkdir, &mode);
}

int pt_mknod(const char *path, unsigned int mode)
{
	return make_at(path, do_mknod, &mode);
}

int pt_symlink(const char *target, const char *path)
{
	return make_at(path, do_symlink, target);
}

static int remove_at(const char *name, bool dir)
{
	struct path parent;
	struct dentry *dentry = kern_path_locked(name, &parent);
	struct inode *pdir;
	int err;

	if (IS_ERR(dentry))
		return PTR_ERR(dentry);
	pdir = parent.dentry->d_inode;
	err = may_delete(pdir, dentry, dir);
	if (!err)
		err = dir ? pdir->i_op->rmdir(pdir, dentry) : pdir->i_op->unlink(pdir, dentry);
	if (!err)
		d_delete(dentry);
	inode_unlock(pdir);
	dput(dentry);
	path_put(&parent);
	return err;
}

int pt_unlink(const char *path)
{
	return remove_at(path, false);
}

int pt_rmdir(const char *path)
{
	return remove_at(path, true);
}

/* Run fn on the inode a name leads to (links followed). */
static int with_inode(const char *name, void (*fn)(struct inode *, const void *), const void *arg)
{
	struct path path;
	int err = kern_path(name, 0, &path);

	if (err)
		return err;
	fn(path.dentry->d_inode, arg);
	path_put(&path);
	return 0;
}

static void set_owner(struct inode *inode, const void *arg)
{
	const unsigned int *ids = (const unsigned int *)arg;
	inode->i_uid = KUIDT_INIT(ids[0]);
	inode->i_gid = KGIDT_INIT(ids[1]);
}

static void set_mode(struct inode *inode, const void *arg)
{
	inode->i_mode = (inode->i_mode & S_IFMT) | *(const unsigned int *)arg;
}

static void set_size(struct inode *inode, const void *arg)
{
	inode->i_size = *(const long long *)arg;
}

static void deny_write(struct inode *inode, const void *arg)
{
	atomic_set(&inode->i_writecount, -1);
}

int pt_chown(const char *path, unsigned int uid, unsigned int gid)
{
	unsigned int ids[2] = { uid, gid };
	return with_inode(path, set_owner, ids);
}

int pt_chmod(const char *path, unsigned int mode)
{
	return with_inode(path, set_mode, &mode);
}

int pt_set_size(const char *path, long long size)
{
	return with_inode(path, set_size, &size);
}

static void get_size(struct inode *inode, const void *arg)
{
	*(long long *)arg = i_size_read(inode);
}

long long pt_size(const char *path)
{
	long long size = -1;

	with_inode(path, get_size, &size);
	return size;
}

/* Truncation at open as the attribute-change path does it, with the change's flags kept. */
static unsigned int truncate_attrs;

extern "C" int do_truncate(struct dentry *dentry, loff_t length, unsigned int time_attrs, struct file *filp)
{
	truncate_attrs = time_attrs;
	i_size_write(dentry->d_inode, length);
	return 0;
}

unsigned int pt_truncate_attrs(void)
{
	return truncate_attrs;
}

int pt_deny_write(const char *path)
{
	return with_inode(path, deny_write, nullptr);
}

/*
 * A name as user memory holds it: the copy-in reads whole words, so the
 * name sits in a buffer with room behind it.
 */
static const char *user_name(const char *name)
{
	static char ubuf[PATH_MAX + 2 * sizeof(long)];

	memset(ubuf, 0, sizeof(ubuf));
	memcpy(ubuf, name, strnlen(name, PATH_MAX + 1) > PATH_MAX ? PATH_MAX + 1 : strlen(name));
	return ubuf;
}

/* ---- Lookups ---- */

static int name_of(const struct path *path, char *name, int len)
{
	char *p;

	if (!name)
		return 0;
	p = d_path(path, name, len);
	if (IS_ERR(p))
		return PTR_ERR(p);
	memmove(name, p, strlen(p) + 1);
	return 0;
}

int pt_lookup(const char *name, unsigned int flags, char *out, int len)
{
	struct path path;
	int err = kern_path(name, flags, &path);

	if (err)
		return err;
	err = name_of(&path, out, len);
	path_put(&path);
	return err;
}

int pt_lookup_at(int dfd, const char *name, unsigned int flags, char *out, int len)
{
	struct path path;
	int err = user_path_at(dfd, user_name(name), flags, &path);

	if (err)
		return err;
	err = name_of(&path, out, len);
	path_put(&path);
	return err;
}

int pt_lookup_one(const char *dir, const char *name, int len)
{
	struct path path;
	struct dentry *d;
	int err = kern_path(dir, LK_FOLLOW, &path);

	if (err)
		return err;
	inode_lock(path.dentry->d_inode);
	d = lookup_one_len(name, path.dentry, len);
	inode_unlock(path.dentry->d_inode);
	err = IS_ERR(d) ? PTR_ERR(d) : 0;
	if (!IS_ERR(d))
		dput(d);
	path_put(&path);
	return err;
}

int pt_kern_path_locked(const char *name)
{
	struct path parent;
	struct dentry *d = kern_path_locked(name, &parent);

	if (IS_ERR(d))
		return PTR_ERR(d);
	inode_unlock(parent.dentry->d_inode);
	dput(d);
	path_put(&parent);
	return 0;
}

int pt_same(const char *a, const char *b)
{
	struct path pa, pb;
	int err = kern_path(a, LK_FOLLOW, &pa);

	if (err)
		return err;
	err = kern_path(b, LK_FOLLOW, &pb);
	if (err) {
		path_put(&pa);
		return err;
	}
	err = path_equal(&pa, &pb);
	path_put(&pa);
	path_put(&pb);
	return err;
}

/* ---- Mounts ---- */

/* Attach mnt on path (a mount of the caller's, dropped on failure). */
static int attach(struct vfsmount *mnt, struct path *path)
{
	struct mountpoint *mp = lock_mount(path);
	int err;

	if (IS_ERR(mp)) {
		err = PTR_ERR(mp);
	} else {
		err = graft_tree(real_mount(mnt), real_mount(path->mnt), mp);
		unlock_mount(mp);
	}
	if (err)
		mntput(mnt);
	return err;
}

/* A tree from a table: index 1 is taken by the root, 5 names "five". */
static int tbl_fill_super(struct super_block *sb, void *data, int silent)
{
	static const struct tree_descr files[] = {
		{ nullptr, nullptr, 0 },
		{ "one", &tfs_file_operations, 0644 },
		{ nullptr, nullptr, 0 },
		{ nullptr, nullptr, 0 },
		{ nullptr, nullptr, 0 },
		{ "five", &tfs_file_operations, 0600 },
		{ "", nullptr, 0 },
	};
	return simple_fill_super(sb, 0x7462, files);
}

static struct dentry *tbl_mount(struct file_system_type *fs_type, int flags, const char *dev_name,
				void *data)
{
	return mount_nodev(fs_type, flags, data, tbl_fill_super);
}

static struct file_system_type tbl_type = {
	.name = "tbl",
	.mount = tbl_mount,
	.kill_sb = kill_litter_super,
};

int pt_mount_table(const char *name)
{
	struct path path;
	struct vfsmount *mnt;
	int err = kern_path(name, LK_FOLLOW, &path);

	if (err)
		return err;
	mnt = vfs_kern_mount(&tbl_type, 0, "tbl", nullptr);
	err = IS_ERR(mnt) ? PTR_ERR(mnt) : attach(mnt, &path);
	path_put(&path);
	return err;
}

long pt_ino(const char *name)
{
	struct path path;
	long err = kern_path(name, 0, &path);

	if (err)
		return err;
	err = path.dentry->d_inode->i_ino;
	path_put(&path);
	return err;
}

int pt_mount(const char *name, int readonly)
{
	struct path path;
	struct vfsmount *mnt;
	int err = kern_path(name, LK_FOLLOW, &path);

	if (err)
		return err;
	mnt = vfs_kern_mount(&tfs_type, 0, "tfs", nullptr);
	if (IS_ERR(mnt)) {
		path_put(&path);
		return PTR_ERR(mnt);
	}
	if (readonly)
		mnt->mnt_flags |= MNT_READONLY;
	err = attach(mnt, &path);
	path_put(&path);
	return err;
}

int pt_bind(const char *from, const char *to)
{
	struct path old, path;
	struct vfsmount *mnt;
	int err = kern_path(from, LK_FOLLOW, &old);

	if (err)
		return err;
	err = kern_path(to, LK_FOLLOW, &path);
	if (err) {
		path_put(&old);
		return err;
	}
	/* A mount of old's subtree: clone it, then make it an ordinary mount. */
	mnt = mnt_clone_internal(&old);
	if (IS_ERR(mnt)) {
		err = PTR_ERR(mnt);
	} else {
		mnt->mnt_flags &= ~MNT_INTERNAL;
		err = attach(mnt, &path);
	}
	path_put(&old);
	path_put(&path);
	return err;
}

int pt_umount(const char *name)
{
	struct path path;
	int err = kern_path_mountpoint(AT_FDCWD, name, &path, LK_FOLLOW);

	if (err)
		return err;
	if (path.dentry != path.mnt->mnt_root) {
		path_put(&path);
		return -EINVAL;
	}
	namespace_lock();
	lock_mount_hash();
	umount_tree(real_mount(path.mnt), UMOUNT_SYNC);
	unlock_mount_hash();
	namespace_unlock();
	path_put(&path);
	pt_run_task_work();
	return 0;
}

int pt_mount_count(const char *name)
{
	struct path path;
	int err = kern_path(name, LK_FOLLOW, &path);

	if (err)
		return err;
	err = (int)mnt_get_count(real_mount(path.mnt));
	path_put(&path);
	/* Without the reference this lookup held. */
	return err - 1;
}

int pt_is_mountpoint(const char *name)
{
	struct path path;
	struct path parent;
	int err = kern_path_mountpoint(AT_FDCWD, name, &path, LK_FOLLOW);

	if (err)
		return err;
	/* The place below the top mount: its mount point in the parent. */
	parent = path;
	path_get(&parent);
	if (parent.dentry == parent.mnt->mnt_root && follow_up(&parent))
		err = path_is_mountpoint(&parent);
	else
		err = path_is_mountpoint(&path);
	path_put(&parent);
	path_put(&path);
	return err;
}

/* ---- Root and working directory ---- */

int pt_chroot(const char *name)
{
	struct path path;
	int err = kern_path(name, LK_FOLLOW | LK_DIRECTORY, &path);

	if (err)
		return err;
	set_fs_root(current->fs, &path);
	path_put(&path);
	return 0;
}

int pt_chdir(const char *name)
{
	struct path path;
	int err = kern_path(name, LK_FOLLOW | LK_DIRECTORY, &path);

	if (err)
		return err;
	set_fs_pwd(current->fs, &path);
	path_put(&path);
	return 0;
}

long pt_getcwd(char *buf, unsigned long size)
{
	return sys_getcwd(buf, size);
}

/* ---- Names ---- */

int pt_d_path(const char *name, char *buf, int len)
{
	struct path path;
	int err = kern_path(name, 0, &path);

	if (err)
		return err;
	err = name_of(&path, buf, len);
	path_put(&path);
	return err;
}

int pt_dentry_path(const char *name, char *buf, int len, int raw)
{
	struct path path;
	char *p;
	int err = kern_path(name, 0, &path);

	if (err)
		return err;
	p = raw ? dentry_path_raw(path.dentry, buf, len) : dentry_path(path.dentry, buf, len);
	err = IS_ERR(p) ? PTR_ERR(p) : 0;
	if (!err)
		memmove(buf, p, strlen(p) + 1);
	path_put(&path);
	return err;
}

int pt_permission(const char *name, int mask)
{
	struct path path;
	int err = kern_path(name, LK_FOLLOW, &path);

	if (err)
		return err;
	err = inode_permission(path.dentry->d_inode, mask);
	path_put(&path);
	return err;
}

/* ---- Opens ---- */

int pt_open(int dfd, const char *path, int flags, unsigned int mode)
{
	return do_sys_open(dfd, user_name(path), flags, mode);
}

unsigned int pt_file_flags(int fd)
{
	return pt_fd_file(fd)->f_flags;
}

unsigned int pt_file_mode(int fd)
{
	return pt_fd_file(fd)->f_mode;
}

int pt_file_name(int fd, char *buf, int len)
{
	char *p = file_path(pt_fd_file(fd), buf, len);

	if (IS_ERR(p))
		return PTR_ERR(p);
	memmove(buf, p, strlen(p) + 1);
	return 0;
}

int pt_file_dentry_path(int fd, char *buf, int len)
{
	char *p = dentry_path(pt_fd_file(fd)->f_path.dentry, buf, len);

	if (IS_ERR(p))
		return PTR_ERR(p);
	memmove(buf, p, strlen(p) + 1);
	return 0;
}

int pt_close(int fd)
{
	return sys_close(fd);
}

int pt_open_root(const char *dir, const char *name, int flags)
{
	struct path path;
	struct file *f;
	int err = kern_path(dir, LK_FOLLOW, &path);

	if (err)
		return err;
	f = file_open_root(path.dentry, path.mnt, name, flags, 0);
	err = IS_ERR(f) ? PTR_ERR(f) : 0;
	if (!IS_ERR(f))
		fput(f);
	path_put(&path);
	return err;
}

/* ---- The simple library's files ---- */

struct file *pt_filp_open(const char *name, int flags)
{
	struct file *f = filp_open(name, flags, 0);

	return IS_ERR(f) ? nullptr : f;
}

void pt_fput(struct file *f)
{
	fput(f);
}

int pt_filp_close_unheld(struct file *f)
{
	/* As a close would find a file whose count already dropped to 0. */
	int ret;

	atomic_set(&f->f_count, 0);
	ret = filp_close(f, nullptr);
	atomic_set(&f->f_count, 1);
	return ret;
}

struct collect {
	struct dir_context ctx;
	char *out;
	int len;
	int room; /* entries still wanted */
};

static int collect_one(struct dir_context *ctx, const char *name, int namelen, loff_t offset, u64 ino,
		       unsigned type)
{
	struct collect *c = container_of(ctx, struct collect, ctx);
	int used = strlen(c->out);

	if (!c->room)
		return 1;
	c->room--;
	if (used + namelen + 2 <= c->len) {
		memcpy(c->out + used, name, namelen);
		c->out[used + namelen] = ' ';
		c->out[used + namelen + 1] = 0;
	}
	return 0;
}

int pt_readdir(struct file *dir, int n, char *out, int len)
{
	struct collect c;
	int err;

	c.ctx.actor = collect_one;
	c.ctx.pos = dir->f_pos;
	c.out = out;
	c.len = len;
	c.room = n;
	out[0] = 0;
	err = dir->f_op->iterate_shared(dir, &c.ctx);
	dir->f_pos = c.ctx.pos;
	return err;
}

long long pt_dir_seek(struct file *dir, long long offset, int whence)
{
	return dir->f_op->llseek(dir, offset, whence);
}

int pt_rename(const char *from, const char *to, unsigned int flags)
{
	struct path a, b;
	struct dentry *da, *db;
	int err;

	da = kern_path_locked(from, &a);
	if (IS_ERR(da))
		return PTR_ERR(da);
	inode_unlock(a.dentry->d_inode);
	db = kern_path_locked(to, &b);
	if (IS_ERR(db)) {
		dput(da);
		path_put(&a);
		return PTR_ERR(db);
	}
	inode_unlock(b.dentry->d_inode);
	err = simple_rename(a.dentry->d_inode, da, b.dentry->d_inode, db, flags);
	dput(db);
	dput(da);
	path_put(&a);
	path_put(&b);
	return err;
}

int pt_nlink(const char *name)
{
	struct path path;
	int err = kern_path(name, 0, &path);

	if (err)
		return err;
	err = path.dentry->d_inode->i_nlink;
	path_put(&path);
	return err;
}

struct file *pt_bare_file(void *private_data)
{
	struct file *f = alloc_empty_file(O_RDWR, current_cred());
	struct inode *inode = new_inode(nullptr);

	inode->i_private = private_data;
	f->f_inode = inode;
	f->f_mode |= FM_LSEEK | FM_PREAD | FM_PWRITE;
	return f;
}

void *pt_private(struct file *f)
{
	return f->private_data;
}

unsigned int pt_mode_of(struct file *f)
{
	return f->f_mode;
}

struct inode *pt_inode_of(struct file *f)
{
	return f->f_inode;
}

void pt_free_bare(struct file *f)
{
	iput(f->f_inode);
	kfree(f);
}

/* ---- Sharing the root and working directory ---- */

/* The child is the one process of the task list (the first task is not on it). */
static struct task_struct child;
static struct signal_struct child_signal;

int pt_fork_fs(unsigned long clone_flags)
{
	child.fs = current->fs;
	spin_lock_init(&child.alloc_lock);
	child.signal = &child_signal;
	INIT_LIST_HEAD(&child_signal.thread_head);
	list_add(&child.thread_node, &child_signal.thread_head);
	if (list_empty(&child.tasks) || !child.tasks.next)
		list_add(&child.tasks, &init_task.tasks);
	return copy_fs(clone_flags, &child);
}

int pt_child_shares_fs(void)
{
	return child.fs == current->fs;
}

int pt_child_cwd(char *buf, int len)
{
	struct path pwd;
	int err;

	get_fs_pwd(child.fs, &pwd);
	err = name_of(&pwd, buf, len);
	path_put(&pwd);
	return err;
}

int pt_child_root(char *buf, int len)
{
	struct path root;
	int err;

	get_fs_root(child.fs, &root);
	err = name_of(&root, buf, len);
	path_put(&root);
	return err;
}

void pt_child_exit(void)
{
	exit_fs(&child);
	list_del_init(&child.tasks);
}

int pt_fs_users(void)
{
	return current->fs->users;
}

int pt_set_in_exec(int on)
{
	current->fs->in_exec = on;
	return 0;
}

int pt_pivot_refs(const char *old_root, const char *new_root)
{
	struct path a, b;
	int err = kern_path(old_root, LK_FOLLOW, &a);

	if (err)
		return err;
	err = kern_path(new_root, LK_FOLLOW, &b);
	if (!err) {
		chroot_fs_refs(&a, &b);
		path_put(&b);
	}
	path_put(&a);
	return err;
}

/* ---- A copy of the namespace ---- */

static struct user_namespace other_user_ns;
static struct path old_ns_root;

int pt_unshare_ns(int new_owner)
{
	struct mnt_namespace *old = init_nsproxy.mnt_ns, *ns;

	ns = copy_mnt_ns(CLONE_NEWNS, old, new_owner ? &other_user_ns : &init_user_ns, current->fs);
	if (IS_ERR(ns))
		return PTR_ERR(ns);
	/* Keep a way into the old tree: its root, referenced. */
	old_ns_root.mnt = &old->root->mnt;
	old_ns_root.dentry = old->root->mnt.mnt_root;
	path_get(&old_ns_root);
	init_nsproxy.mnt_ns = ns;
	return 0;
}

int pt_lookup_in_old(const char *name)
{
	struct path path;
	int err = vfs_path_lookup(old_ns_root.dentry, old_ns_root.mnt, name, LK_FOLLOW, &path);

	if (!err)
		path_put(&path);
	return err;
}

int pt_mnt_flags(const char *name)
{
	struct path path;
	int err = kern_path(name, LK_FOLLOW, &path);

	if (err)
		return err;
	err = path.mnt->mnt_flags;
	path_put(&path);
	return err;
}

/* ---- Write access ---- */

int pt_want_write(const char *name)
{
	struct path path;
	int err = kern_path(name, LK_FOLLOW, &path);

	if (err)
		return err;
	err = mnt_want_write(path.mnt);
	if (!err)
		mnt_drop_write(path.mnt);
	path_put(&path);
	return err;
}

int pt_set_readonly(const char *name, int on)
{
	struct path path;
	int err = kern_path(name, LK_FOLLOW, &path);

	if (err)
		return err;
	if (on)
		path.mnt->mnt_flags |= MNT_READONLY;
	else
		path.mnt->mnt_flags &= ~MNT_READONLY;
	path_put(&path);
	return 0;
}

int pt_prepare_remount_ro(const char *name, int *hold_left)
{
	struct path path;
	struct mount *m;
	int err = kern_path(name, LK_FOLLOW, &path);

	if (err)
		return err;
	err = sb_prepare_remount_readonly(path.mnt->mnt_sb);
	*hold_left = 0;
	list_for_each_entry(m, &path.mnt->mnt_sb->s_mounts, mnt_instance)
		if (m->mnt.mnt_flags & MNT_WRITE_HOLD)
			*hold_left = 1;
	path_put(&path);
	return err;
}

void pt_end_remount(const char *name)
{
	struct path path;

	if (!kern_path(name, LK_FOLLOW, &path)) {
		path.mnt->mnt_sb->s_readonly_remount = 0;
		path_put(&path);
	}
}

int pt_file_linkable(int fd)
{
	struct inode *inode = pt_fd_file(fd)->f_inode;

	return (inode->i_state & INODE_LINKABLE) != 0;
}

void pt_set_protected(int fifos, int regular)
{
	sysctl_protected_fifos = fifos;
	sysctl_protected_regular = regular;
}

/* ---- Operations that cannot run without references ---- */

int pt_nonblock_refusals;

/* Search permission that needs to sleep: refused in RCU mode. */
static int sleepy_permission(struct inode *inode, int mask)
{
	if (mask & MASK_NOT_BLOCK) {
		pt_nonblock_refusals++;
		return -ECHILD;
	}
	return generic_permission(inode, mask);
}

/* A link whose body must be read with the dentry in hand. */
static const char *sleepy_get_link(struct dentry *dentry, struct inode *inode, struct delayed_call *done)
{
	if (!dentry) {
		pt_nonblock_refusals++;
		return (const char *)ERR_PTR(-ECHILD);
	}
	return (const char *)inode->i_private;
}

static struct inode_operations sleepy_dir_ops;
static struct inode_operations sleepy_link_ops;

int pt_make_sleepy(const char *dir, const char *link, const char *target)
{
	struct path path;
	int err = kern_path(dir, 0, &path);

	if (err)
		return err;
	sleepy_dir_ops = tfs_dir_inode_operations;
	sleepy_dir_ops.permission = sleepy_permission;
	path.dentry->d_inode->i_op = &sleepy_dir_ops;
	/* As a new inode would be: its operations not yet known to have no permission check. */
	path.dentry->d_inode->i_opflags &= ~IOPF_FASTPERM;
	path_put(&path);

	err = pt_symlink(target, link);
	if (err)
		return err;
	err = kern_path(link, 0, &path);
	if (err)
		return err;
	sleepy_link_ops.get_link = sleepy_get_link;
	path.dentry->d_inode->i_op = &sleepy_link_ops;
	path.dentry->d_inode->i_private = path.dentry->d_inode->i_link;
	path.dentry->d_inode->i_link = nullptr;
	path_put(&path);
	return 0;
}
