// SPDX-License-Identifier: GPL-2.0
/*
 * Path-name lookup: names copied in from user space, the component hash,
 * and the walk engine: the start point, the loop over components, one
 * step (".", "..", the dentry cache, the file system's lookup), mount
 * crossing and the symbolic links met on the way.
 *
 * A walk starts in RCU mode (LK_RCU): no references and no locks, every
 * pointer read checked against the sequence counts of the dentries, the
 * mount table and the task's fs_struct. When it cannot go on that way it
 * takes references on what it stands on (unlazy_walk) and continues in
 * reference mode; a failure to do so (ECHILD) makes the entry points run
 * the pass again in reference mode from the start.
 */
#include <norva/namei.h>
#include <norva/fs.h>
#include <norva/dcache.h>
#include <norva/mount.h>
#include <norva/fs_struct.h>
#include <norva/fdtable.h>
#include <norva/file.h>
#include <norva/sched.h>
#include <norva/cred.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/bug.h>
#include <norva/guard.h>
#include <norva/lockref.h>
#include <norva/rcupdate.h>
#include "mount.h"
#include "namei_internal.h"

/* ---- Names ---- */

extern "C" struct filename *getname_flags(const char __user *filename, int flags, int *empty)
{
	struct filename *result;
	char *kname;
	long len;

	result = (struct filename *)kmem_cache_alloc(names_cachep, GFP_KERNEL);
	if (unlikely(!result))
		return (struct filename *)ERR_PTR(-ENOMEM);

	/* First copy into the inline area; a long name takes the whole object. */
	kname = (char *)result->iname;
	result->name = kname;
	len = strncpy_from_user(kname, filename, EMBEDDED_NAME_MAX);
	if (unlikely(len < 0)) {
		kmem_cache_free(names_cachep, result);
		return (struct filename *)ERR_PTR(len);
	}

	if (unlikely(len == (long)EMBEDDED_NAME_MAX)) {
		const size_t size = offsetof(struct filename, iname[1]);
		kname = (char *)result;

		result = (struct filename *)kzalloc(size, GFP_KERNEL);
		if (unlikely(!result)) {
			kmem_cache_free(names_cachep, kname);
			return (struct filename *)ERR_PTR(-ENOMEM);
		}
		result->name = kname;
		len = strncpy_from_user(kname, filename, PATH_MAX);
		if (unlikely(len < 0)) {
			kmem_cache_free(names_cachep, kname);
			kfree(result);
			return (struct filename *)ERR_PTR(len);
		}
		if (unlikely(len == PATH_MAX)) {
			kmem_cache_free(names_cachep, kname);
			kfree(result);
			return (struct filename *)ERR_PTR(-ENAMETOOLONG);
		}
	}

	result->refcnt = 1;
	if (unlikely(!len)) {
		if (empty)
			*empty = 1;
		if (!(flags & LK_EMPTY)) {
			putname(result);
			return (struct filename *)ERR_PTR(-ENOENT);
		}
	}
	result->uptr = filename;
	result->aname = nullptr;
	return result;
}

extern "C" struct filename *getname(const char __user *filename)
{
	return getname_flags(filename, 0, nullptr);
}

extern "C" struct filename *getname_kernel(const char *filename)
{
	struct filename *result;
	size_t len = strlen(filename) + 1;

	result = (struct filename *)kmem_cache_alloc(names_cachep, GFP_KERNEL);
	if (unlikely(!result))
		return (struct filename *)ERR_PTR(-ENOMEM);

	if (len <= EMBEDDED_NAME_MAX) {
		result->name = (char *)result->iname;
	} else if (len <= PATH_MAX) {
		const size_t size = offsetof(struct filename, iname[1]);
		struct filename *tmp = (struct filename *)kmalloc(size, GFP_KERNEL);

		if (unlikely(!tmp)) {
			kmem_cache_free(names_cachep, result);
			return (struct filename *)ERR_PTR(-ENOMEM);
		}
		tmp->name = (char *)result;
		result = tmp;
	} else {
		kmem_cache_free(names_cachep, result);
		return (struct filename *)ERR_PTR(-ENAMETOOLONG);
	}
	memcpy((char *)result->name, filename, len);
	result->uptr = nullptr;
	result->aname = nullptr;
	result->refcnt = 1;
	return result;
}

extern "C" void putname(struct filename *name)
{
	BUG_ON(name->refcnt <= 0);
	if (--name->refcnt > 0)
		return;
	if (name->name != name->iname) {
		kmem_cache_free(names_cachep, (void *)name->name);
		kfree(name);
	} else {
		kmem_cache_free(names_cachep, name);
	}
}

/* ---- The name hash ---- */

#define HASH_MIX(x, y, a)                                                           \
	(x ^= (a), y ^= x, x = rol32(x, 7), x += y, y = rol32(y, 20), y *= 9)

static inline unsigned int fold_hash(u32 x, u32 y)
{
	/* Multiplicative fold: all of x and y reach the result. */
	return (y ^ (x * 0x61C88647u)) * 0x61C88647u;
}

static inline u32 load_le(const unsigned char *p, unsigned int n)
{
	u32 a = 0;

	for (unsigned int i = 0; i < n; i++)
		a |= (u32)p[i] << (8 * i);
	return a;
}

extern "C" unsigned int full_name_hash(const void *salt, const char *name, unsigned int len)
{
	const unsigned char *p = (const unsigned char *)name;
	u32 x = 0, y = (u32)(unsigned long)salt;

	while (len >= 4) {
		HASH_MIX(x, y, load_le(p, 4));
		p += 4;
		len -= 4;
	}
	if (len)
		x ^= load_le(p, len);
	return fold_hash(x, y);
}
EXPORT_SYMBOL(full_name_hash);

/* The length up to (not including) the first byte equal to stop or NUL. */
static unsigned int name_len(const unsigned char *p, unsigned char stop)
{
	unsigned int len = 0;

	while (p[len] && p[len] != stop)
		len++;
	return len;
}

static u64 hash_bytes(const void *salt, const char *name, unsigned int len)
{
	return hashlen_create(full_name_hash(salt, name, len), len);
}

extern "C" u64 hashlen_string(const void *salt, const char *name)
{
	return hash_bytes(salt, name, name_len((const unsigned char *)name, 0));
}
EXPORT_SYMBOL(hashlen_string);

/* One component: stops at NUL or "/". */
static inline u64 hash_name(const void *salt, const char *name)
{
	return hash_bytes(salt, name, name_len((const unsigned char *)name, '/'));
}

/* ---- Paths ---- */

extern "C" void path_get(const struct path *path)
{
	mntget(path->mnt);
	dget(path->dentry);
}
EXPORT_SYMBOL(path_get);

extern "C" void path_put(const struct path *path)
{
	dput(path->dentry);
	mntput(path->mnt);
}
EXPORT_SYMBOL(path_put);

/* ---- The walk's lifetime ---- */

void set_nameidata(struct nameidata *p, int dfd, struct filename *name)
{
	struct nameidata *old = current->nameidata;

	p->stack = p->internal;
	p->dfd = dfd;
	p->name = name;
	p->total_link_count = old ? old->total_link_count : 0;
	p->saved = old;
	current->nameidata = p;
}

void restore_nameidata(void)
{
	struct nameidata *now = current->nameidata, *old = now->saved;

	current->nameidata = old;
	if (old)
		old->total_link_count = now->total_link_count;
	if (now->stack != now->internal)
		kfree(now->stack);
}

static int nd_alloc_stack(struct nameidata *nd)
{
	struct saved *p = (struct saved *)kmalloc_array(MAXSYMLINKS, sizeof(struct saved), GFP_KERNEL);

	if (unlikely(!p))
		return -ENOMEM;
	memcpy(p, nd->internal, sizeof(nd->internal));
	nd->stack = p;
	return 0;
}

static void drop_links(struct nameidata *nd)
{
	int i = nd->depth;

	while (i--) {
		struct saved *last = nd->stack + i;
		do_delayed_call(&last->done);
		clear_delayed_call(&last->done);
	}
}

void terminate_walk(struct nameidata *nd)
{
	drop_links(nd);
	if (!(nd->flags & LK_RCU)) {
		for (unsigned i = 0; i < nd->depth; i++)
			path_put(&nd->stack[i].link);
		path_put(&nd->path);
		if (!(nd->flags & LK_ROOT) && nd->root.mnt)
			path_put(&nd->root);
	} else {
		nd->flags &= ~LK_RCU;
		rcu_read_unlock();
	}
	if (!(nd->flags & LK_ROOT)) {
		nd->root.mnt = nullptr;
		nd->root.dentry = nullptr;
	}
	nd->depth = 0;
}

/* ---- Leaving RCU mode ---- */

/* Turn path, found without references, into a counted one if nothing changed. */
static bool __legitimize_path(struct path *path, unsigned seq, unsigned mseq)
{
	if (unlikely(!legitimize_mnt(path->mnt, mseq))) {
		path->mnt = nullptr;
		path->dentry = nullptr;
		return false;
	}
	if (unlikely(!lockref_get_not_dead(&path->dentry->d_lockref))) {
		path->dentry = nullptr;
		return false;
	}
	return !read_seqcount_retry(&path->dentry->d_seq, seq);
}

static inline bool legitimize_path(struct nameidata *nd, struct path *path, unsigned seq)
{
	return __legitimize_path(path, seq, nd->m_seq);
}

static bool legitimize_links(struct nameidata *nd)
{
	for (unsigned i = 0; i < nd->depth; i++) {
		struct saved *last = nd->stack + i;
		if (unlikely(!legitimize_path(nd, &last->link, last->seq))) {
			drop_links(nd);
			nd->depth = i + 1;
			return false;
		}
	}
	return true;
}

static bool legitimize_root(struct nameidata *nd)
{
	if (!nd->root.mnt || (nd->flags & LK_ROOT))
		return true;
	return legitimize_path(nd, &nd->root, nd->root_seq);
}

/*
 * Take references on everything the walk holds: the links on its stack,
 * the place it stands on, and its root. 0, or -ECHILD when something
 * changed meanwhile (what could be taken is then released by the
 * reference-mode terminate_walk).
 */
static int unlazy_walk(struct nameidata *nd)
{
	struct dentry *parent = nd->path.dentry;

	BUG_ON(!(nd->flags & LK_RCU));
	nd->flags &= ~LK_RCU;
	if (unlikely(!legitimize_links(nd)))
		goto out1;
	if (unlikely(!legitimize_path(nd, &nd->path, nd->seq)))
		goto out;
	if (unlikely(!legitimize_root(nd)))
		goto out;
	rcu_read_unlock();
	BUG_ON(nd->inode != parent->d_inode);
	return 0;

out1:
	nd->path.mnt = nullptr;
	nd->path.dentry = nullptr;
out:
	if (!(nd->flags & LK_ROOT))
		nd->root.mnt = nullptr;
	rcu_read_unlock();
	return -ECHILD;
}

int nd_leave_rcu(struct nameidata *nd)
{
	return (nd->flags & LK_RCU) ? unlazy_walk(nd) : 0;
}

/* As unlazy_walk, also taking dentry, a child of the place found with sequence seq. */
static int unlazy_child(struct nameidata *nd, struct dentry *dentry, unsigned seq)
{
	BUG_ON(!(nd->flags & LK_RCU));
	nd->flags &= ~LK_RCU;
	if (unlikely(!legitimize_links(nd)))
		goto out2;
	if (unlikely(!legitimize_mnt(nd->path.mnt, nd->m_seq)))
		goto out2;
	if (unlikely(!lockref_get_not_dead(&nd->path.dentry->d_lockref)))
		goto out1;
	if (unlikely(!lockref_get_not_dead(&dentry->d_lockref)))
		goto out;
	if (unlikely(read_seqcount_retry(&dentry->d_seq, seq)))
		goto out_dput;
	if (unlikely(!legitimize_root(nd)))
		goto out_dput;
	rcu_read_unlock();
	return 0;

out2:
	nd->path.mnt = nullptr;
out1:
	nd->path.dentry = nullptr;
out:
	if (!(nd->flags & LK_ROOT))
		nd->root.mnt = nullptr;
	rcu_read_unlock();
	return -ECHILD;
out_dput:
	rcu_read_unlock();
	dput(dentry);
	if (!(nd->flags & LK_ROOT))
		nd->root.mnt = nullptr;
	return -ECHILD;
}

int d_revalidate(struct dentry *dentry, unsigned int flags)
{
	if (unlikely(dentry->d_flags & DF_OP_REVALIDATE))
		return dentry->d_op->d_revalidate(dentry, flags);
	return 1;
}

int complete_walk(struct nameidata *nd)
{
	struct dentry *dentry;
	int status;

	if (nd->flags & LK_RCU) {
		if (!(nd->flags & LK_ROOT))
			nd->root.mnt = nullptr;
		if (unlikely(unlazy_walk(nd)))
			return -ECHILD;
	}
	dentry = nd->path.dentry;
	if (likely(!(nd->flags & LK_JUMPED)))
		return 0;
	if (likely(!(dentry->d_flags & DF_OP_WEAK_REVALIDATE)))
		return 0;
	status = dentry->d_op->d_weak_revalidate(dentry, nd->flags);
	if (status > 0)
		return 0;
	if (!status)
		status = -ESTALE;
	return status;
}

/* ---- Start points ---- */

static void set_root(struct nameidata *nd)
{
	struct fs_struct *fs = current->fs;

	if (nd->flags & LK_RCU) {
		unsigned seq;

		do {
			seq = read_seqcount_begin(&fs->seq);
			get_fs_root_rcu(fs, &nd->root);
			nd->root_seq = read_seqcount_begin(&nd->root.dentry->d_seq);
		} while (read_seqcount_retry(&fs->seq, seq));
	} else {
		get_fs_root(fs, &nd->root);
	}
}

static int nd_jump_root(struct nameidata *nd)
{
	if (nd->flags & LK_RCU) {
		struct dentry *d;

		nd->path = nd->root;
		d = nd->path.dentry;
		nd->inode = d->d_inode;
		nd->seq = nd->root_seq;
		if (unlikely(read_seqcount_retry(&d->d_seq, nd->seq)))
			return -ECHILD;
	} else {
		path_put(&nd->path);
		nd->path = nd->root;
		path_get(&nd->path);
		nd->inode = nd->path.dentry->d_inode;
	}
	nd->flags |= LK_JUMPED;
	return 0;
}

const char *path_init(struct nameidata *nd, unsigned flags)
{
	const char *s = nd->name->name;

	/* An empty name is always walked with references. */
	if (!*s)
		flags &= ~LK_RCU;
	if (flags & LK_RCU)
		rcu_read_lock();

	nd->last_type = LAST_ROOT;
	nd->flags = flags | LK_JUMPED | LK_PARENT;
	nd->depth = 0;
	if (flags & LK_ROOT) {
		struct dentry *root = nd->root.dentry;
		if (*s && unlikely(!d_can_lookup(root)))
			return (const char *)ERR_PTR(-ENOTDIR);
		nd->path = nd->root;
		nd->inode = root->d_inode;
		if (flags & LK_RCU) {
			nd->seq = read_seqcount_begin(&nd->path.dentry->d_seq);
			nd->root_seq = nd->seq;
			nd->m_seq = read_seqbegin(&mount_lock);
		} else {
			path_get(&nd->path);
		}
		return s;
	}

	nd->root.mnt = nullptr;
	nd->root.dentry = nullptr;
	nd->path.mnt = nullptr;
	nd->path.dentry = nullptr;

	nd->m_seq = read_seqbegin(&mount_lock);
	if (*s == '/') {
		set_root(nd);
		if (likely(!nd_jump_root(nd)))
			return s;
		return (const char *)ERR_PTR(-ECHILD);
	} else if (nd->dfd == AT_FDCWD) {
		struct fs_struct *fs = current->fs;

		if (flags & LK_RCU) {
			unsigned seq;

			do {
				seq = read_seqcount_begin(&fs->seq);
				get_fs_root_and_pwd_rcu(fs, &nd->root, &nd->path);
				nd->root.mnt = nullptr;
				nd->root.dentry = nullptr;
				nd->inode = nd->path.dentry->d_inode;
				nd->seq = read_seqcount_begin(&nd->path.dentry->d_seq);
			} while (read_seqcount_retry(&fs->seq, seq));
		} else {
			get_fs_pwd(fs, &nd->path);
			nd->inode = nd->path.dentry->d_inode;
		}
		return s;
	} else {
		struct fd f = fdget_raw(nd->dfd);
		struct dentry *dentry;

		if (!f.file)
			return (const char *)ERR_PTR(-EBADF);
		dentry = f.file->f_path.dentry;
		if (*s && unlikely(!d_can_lookup(dentry))) {
			fdput(f);
			return (const char *)ERR_PTR(-ENOTDIR);
		}
		nd->path = f.file->f_path;
		if (flags & LK_RCU) {
			nd->inode = nd->path.dentry->d_inode;
			nd->seq = read_seqcount_begin(&nd->path.dentry->d_seq);
		} else {
			path_get(&nd->path);
			nd->inode = nd->path.dentry->d_inode;
		}
		fdput(f);
		return s;
	}
}

/* ---- Mount crossing ---- */

extern "C" int follow_up(struct path *path)
{
	struct mount *mnt = real_mount(path->mnt);
	struct mount *parent;
	struct dentry *mountpoint;

	spin_lock(&mount_lock.lock);
	parent = mnt->mnt_parent;
	if (parent == mnt) {
		spin_unlock(&mount_lock.lock);
		return 0;
	}
	mntget(&parent->mnt);
	mountpoint = dget(mnt->mnt_mountpoint);
	spin_unlock(&mount_lock.lock);
	dput(path->dentry);
	path->dentry = mountpoint;
	mntput(path->mnt);
	path->mnt = &parent->mnt;
	return 1;
}
EXPORT_SYMBOL(follow_up);

extern "C" int follow_down_one(struct path *path)
{
	struct vfsmount *mounted = lookup_mnt(path);

	if (mounted) {
		dput(path->dentry);
		mntput(path->mnt);
		path->mnt = mounted;
		path->dentry = dget(mounted->mnt_root);
		return 1;
	}
	return 0;
}
EXPORT_SYMBOL(follow_down_one);

static int follow_automount(struct path *path, struct nameidata *nd, bool *need_mntput)
{
	struct vfsmount *mnt;
	int err;

	if (!path->dentry->d_op || !path->dentry->d_op->d_automount)
		return -EREMOTE;
	/* A plain terminal lookup (stat) does not mount. */
	if (!(nd->flags & (LK_PARENT | LK_DIRECTORY | LK_OPEN | LK_CREATE | LK_AUTOMOUNT)) &&
	    path->dentry->d_inode)
		return -EISDIR;
	nd->total_link_count++;
	if (nd->total_link_count >= MAXSYMLINKS)
		return -ELOOP;

	mnt = path->dentry->d_op->d_automount(path);
	if (IS_ERR(mnt)) {
		if (PTR_ERR(mnt) == -EISDIR && (nd->flags & LK_PARENT))
			return -EREMOTE;
		return PTR_ERR(mnt);
	}
	if (!mnt)
		return 0;
	if (!*need_mntput) {
		mntget(path->mnt);
		*need_mntput = true;
	}
	err = finish_automount(mnt, path);
	switch (err) {
	case -EBUSY:
		return 0;
	case 0:
		path_put(path);
		path->mnt = mnt;
		path->dentry = dget(mnt->mnt_root);
		return 0;
	default:
		return err;
	}
}

int follow_managed(struct path *path, struct nameidata *nd)
{
	struct vfsmount *mnt = path->mnt;
	unsigned flags;
	bool need_mntput = false;
	int ret = 0;

	while (flags = READ_ONCE(path->dentry->d_flags), unlikely(flags & DF_MANAGED)) {
		if (flags & DF_MANAGE_TRANSIT) {
			ret = path->dentry->d_op->d_manage(path, false);
			if (ret < 0)
				break;
		}
		if (flags & DF_MOUNTED) {
			struct vfsmount *mounted = lookup_mnt(path);
			if (mounted) {
				dput(path->dentry);
				if (need_mntput)
					mntput(path->mnt);
				path->mnt = mounted;
				path->dentry = dget(mounted->mnt_root);
				need_mntput = true;
				continue;
			}
		}
		if (flags & DF_NEED_AUTOMOUNT) {
			ret = follow_automount(path, nd, &need_mntput);
			if (ret < 0)
				break;
			continue;
		}
		break;
	}

	if (need_mntput && path->mnt == mnt)
		mntput(path->mnt);
	if (ret == -EISDIR || !ret)
		ret = 1;
	if (need_mntput)
		nd->flags |= LK_JUMPED;
	if (unlikely(ret < 0)) {
		dput(path->dentry);
		if (path->mnt != nd->path.mnt)
			mntput(path->mnt);
	}
	return ret;
}

/* Cross every mount stacked on path, with references. */
void follow_mount(struct path *path)
{
	while (d_mountpoint(path->dentry) && follow_down_one(path))
		;
}

extern "C" int follow_down(struct path *path)
{
	unsigned managed;
	int ret;

	while (managed = READ_ONCE(path->dentry->d_flags),
	       unlikely(managed & (DF_MANAGE_TRANSIT | DF_MOUNTED))) {
		if (managed & DF_MANAGE_TRANSIT) {
			ret = path->dentry->d_op->d_manage(path, false);
			if (ret < 0)
				return ret == -EISDIR ? 0 : ret;
		}
		if ((managed & DF_MOUNTED) && follow_down_one(path))
			continue;
		break;
	}
	return 0;
}
EXPORT_SYMBOL(follow_down);

/* ---- ".." ---- */

static bool path_connected(const struct path *path)
{
	struct vfsmount *mnt = path->mnt;
	struct super_block *sb = mnt->mnt_sb;

	/* Only bind mounts of a subtree, or several-rooted file systems, can escape. */
	if (!(sb->s_iflags & SB_I_MULTIROOT) && mnt->mnt_root == sb->s_root)
		return true;
	return is_subdir(path->dentry, mnt->mnt_root);
}

extern "C" int path_parent_directory(struct path *path)
{
	struct dentry *old = path->dentry;

	path->dentry = dget_parent(path->dentry);
	dput(old);
	if (unlikely(!path_connected(path)))
		return -ENOENT;
	return 0;
}
EXPORT_SYMBOL(path_parent_directory);

static int follow_dotdot(struct nameidata *nd)
{
	while (1) {
		if (path_equal(&nd->path, &nd->root))
			break;
		if (nd->path.dentry != nd->path.mnt->mnt_root) {
			int ret = path_parent_directory(&nd->path);
			if (ret)
				return ret;
			break;
		}
		if (!follow_up(&nd->path))
			break;
	}
	follow_mount(&nd->path);
	nd->inode = nd->path.dentry->d_inode;
	return 0;
}

/* ".." without references: every step checked against the sequence counts. */
static int follow_dotdot_rcu(struct nameidata *nd)
{
	struct inode *inode = nd->inode;

	while (1) {
		if (path_equal(&nd->path, &nd->root))
			break;
		if (nd->path.dentry != nd->path.mnt->mnt_root) {
			struct dentry *old = nd->path.dentry;
			struct dentry *parent = old->d_parent;
			unsigned seq;

			inode = parent->d_inode;
			seq = read_seqcount_begin(&parent->d_seq);
			if (unlikely(read_seqcount_retry(&old->d_seq, nd->seq)))
				return -ECHILD;
			nd->path.dentry = parent;
			nd->seq = seq;
			if (unlikely(!path_connected(&nd->path)))
				return -ECHILD;
			break;
		} else {
			struct mount *mnt = real_mount(nd->path.mnt);
			struct mount *mparent = mnt->mnt_parent;
			struct dentry *mountpoint = mnt->mnt_mountpoint;
			struct inode *inode2 = mountpoint->d_inode;
			unsigned seq = read_seqcount_begin(&mountpoint->d_seq);

			if (unlikely(read_seqretry(&mount_lock, nd->m_seq)))
				return -ECHILD;
			if (&mparent->mnt == nd->path.mnt)
				break;
			/* we know that mountpoint was pinned */
			nd->path.dentry = mountpoint;
			nd->path.mnt = &mparent->mnt;
			inode = inode2;
			nd->seq = seq;
		}
	}
	while (unlikely(d_mountpoint(nd->path.dentry))) {
		struct mount *mounted = __lookup_mnt(nd->path.mnt, nd->path.dentry);

		if (unlikely(read_seqretry(&mount_lock, nd->m_seq)))
			return -ECHILD;
		if (!mounted)
			break;
		nd->path.mnt = &mounted->mnt;
		nd->path.dentry = mounted->mnt.mnt_root;
		inode = nd->path.dentry->d_inode;
		nd->seq = read_seqcount_begin(&nd->path.dentry->d_seq);
	}
	nd->inode = inode;
	return 0;
}

int handle_dots(struct nameidata *nd, int type)
{
	if (type == LAST_DOTDOT) {
		if (!nd->root.mnt)
			set_root(nd);
		if (nd->flags & LK_RCU)
			return follow_dotdot_rcu(nd);
		return follow_dotdot(nd);
	}
	return 0;
}

/* ---- Links ---- */

static void put_link(struct nameidata *nd)
{
	struct saved *last = nd->stack + --nd->depth;

	do_delayed_call(&last->done);
	if (!(nd->flags & LK_RCU))
		path_put(&last->link);
}

/* Move the walk onto path, dropping the old position's references (if it holds any). */
void path_to_nameidata(const struct path *path, struct nameidata *nd)
{
	if (!(nd->flags & LK_RCU)) {
		dput(nd->path.dentry);
		if (nd->path.mnt != path->mnt)
			mntput(nd->path.mnt);
	}
	nd->path.mnt = path->mnt;
	nd->path.dentry = path->dentry;
}

static int pick_link(struct nameidata *nd, struct path *link, struct inode *inode, unsigned seq)
{
	struct saved *last;
	int error;

	if (unlikely(nd->total_link_count++ >= MAXSYMLINKS)) {
		path_to_nameidata(link, nd);
		return -ELOOP;
	}
	if (!(nd->flags & LK_RCU)) {
		if (link->mnt == nd->path.mnt)
			mntget(link->mnt);
	}
	if (nd->depth == EMBEDDED_LEVELS && nd->stack == nd->internal) {
		/* The stack grows once, to its whole size: with references taken first. */
		if (nd->flags & LK_RCU) {
			if (unlikely(!legitimize_path(nd, link, seq))) {
				drop_links(nd);
				nd->depth = 0;
				nd->flags &= ~LK_RCU;
				nd->path.mnt = nullptr;
				nd->path.dentry = nullptr;
				if (!(nd->flags & LK_ROOT))
					nd->root.mnt = nullptr;
				rcu_read_unlock();
				return -ECHILD;
			}
			if (unlikely(unlazy_walk(nd))) {
				path_put(link);
				return -ECHILD;
			}
		}
		error = nd_alloc_stack(nd);
		if (unlikely(error)) {
			path_put(link);
			return error;
		}
	}
	last = nd->stack + nd->depth++;
	last->link = *link;
	clear_delayed_call(&last->done);
	last->name = nullptr;
	last->seq = seq;
	nd->link_inode = inode;
	return 1;
}

/* Follow the top link: its body, "" when the link is finished, or an error. */
static const char *get_link(struct nameidata *nd)
{
	struct saved *last = nd->stack + nd->depth - 1;
	struct dentry *dentry = last->link.dentry;
	struct inode *inode = nd->link_inode;
	const char *res;

	if (!(nd->flags & LK_RCU)) {
		touch_atime(&last->link);
		cond_resched();
	} else if (atime_needs_update(&last->link, inode)) {
		if (unlikely(unlazy_walk(nd)))
			return (const char *)ERR_PTR(-ECHILD);
		touch_atime(&last->link);
	}

	nd->last_type = LAST_BIND;
	res = inode->i_link;
	if (!res) {
		const char *(*get)(struct dentry *, struct inode *, struct delayed_call *) = inode->i_op->get_link;

		/* Without a dentry in RCU mode; ECHILD asks for references. */
		if (nd->flags & LK_RCU) {
			res = get(nullptr, inode, &last->done);
			if (res == ERR_PTR(-ECHILD)) {
				if (unlikely(unlazy_walk(nd)))
					return (const char *)ERR_PTR(-ECHILD);
				res = get(dentry, inode, &last->done);
			}
		} else {
			res = get(dentry, inode, &last->done);
		}
		if (IS_ERR_OR_NULL(res))
			return res ? res : "";
	}
	if (*res == '/') {
		if (!nd->root.mnt)
			set_root(nd);
		if (unlikely(nd_jump_root(nd)))
			return (const char *)ERR_PTR(-ECHILD);
		while (unlikely(*++res == '/'))
			;
	}
	return res;
}

extern "C" void nd_jump_link(struct path *path)
{
	struct nameidata *nd = current->nameidata;

	path_put(&nd->path);
	nd->path = *path;
	nd->inode = nd->path.dentry->d_inode;
	nd->flags |= LK_JUMPED;
}

/* The protected-symlink rule for the trailing link of a name. */
static int may_follow_link(struct nameidata *nd)
{
	const struct inode *inode;
	const struct inode *parent;
	kuid_t puid;

	if (!sysctl_protected_symlinks)
		return 0;
	inode = nd->link_inode;
	if (uid_eq(current_cred()->fsuid, inode->i_uid))
		return 0;
	parent = nd->inode;
	/* Only sticky directories that others may write are guarded. */
	if ((parent->i_mode & (S_ISVTX | 0002)) != (S_ISVTX | 0002))
		return 0;
	puid = parent->i_uid;
	if (uid_valid(puid) && uid_eq(puid, inode->i_uid))
		return 0;
	/* The refusal is made, and logged, with references. */
	if (nd->flags & LK_RCU)
		return -ECHILD;
	return -EACCES;
}

const char *trailing_symlink(struct nameidata *nd)
{
	int error = may_follow_link(nd);

	if (unlikely(error))
		return (const char *)ERR_PTR(error);
	nd->flags |= LK_PARENT;
	nd->stack[0].name = nullptr;
	return get_link(nd);
}

extern "C" const char *vfs_get_link(struct dentry *dentry, struct delayed_call *done)
{
	if (unlikely(!d_is_symlink(dentry)))
		return (const char *)ERR_PTR(-EINVAL);
	struct inode *inode = d_inode(dentry);
	return inode->i_op->get_link(dentry, inode, done);
}
EXPORT_SYMBOL(vfs_get_link);

/* ---- One component ---- */

int step_into(struct nameidata *nd, struct path *path, int flags, struct inode *inode, unsigned seq)
{
	if (!(flags & WALK_MORE) && nd->depth)
		put_link(nd);
	if (likely(!d_is_symlink(path->dentry)) ||
	    !(flags & WALK_FOLLOW || nd->flags & LK_FOLLOW)) {
		path_to_nameidata(path, nd);
		nd->inode = inode;
		nd->seq = seq;
		return 0;
	}
	/* make sure that d_is_symlink above matches inode */
	if (nd->flags & LK_RCU) {
		if (read_seqcount_retry(&path->dentry->d_seq, seq))
			return -ECHILD;
	}
	return pick_link(nd, path, inode, seq);
}

static inline int managed_dentry_rcu(const struct path *path)
{
	return (path->dentry->d_flags & DF_MANAGE_TRANSIT) ? path->dentry->d_op->d_manage(path, true) : 0;
}

/* Cross mounts without references; false when only reference mode can go on. */
static bool __follow_mount_rcu(struct nameidata *nd, struct path *path, struct inode **inode,
			       unsigned *seqp)
{
	for (;;) {
		struct mount *mounted;

		/* A transit hook that says "stop here" is fine; anything else needs references. */
		switch (managed_dentry_rcu(path)) {
		case -ECHILD:
		default:
			return false;
		case -EISDIR:
			return true;
		case 0:
			break;
		}
		if (!d_mountpoint(path->dentry))
			return !(path->dentry->d_flags & DF_NEED_AUTOMOUNT);
		mounted = __lookup_mnt(path->mnt, path->dentry);
		if (!mounted)
			break;
		path->mnt = &mounted->mnt;
		path->dentry = mounted->mnt.mnt_root;
		nd->flags |= LK_JUMPED;
		*seqp = read_seqcount_begin(&path->dentry->d_seq);
		/* A mount's root is pinned: its inode needs no further check. */
		*inode = path->dentry->d_inode;
	}
	return !read_seqretry(&mount_lock, nd->m_seq) && !(path->dentry->d_flags & DF_NEED_AUTOMOUNT);
}

int lookup_fast(struct nameidata *nd, struct path *path, struct inode **inode, unsigned *seqp)
{
	struct vfsmount *mnt = nd->path.mnt;
	struct dentry *dentry, *parent = nd->path.dentry;
	int status = 1;

	if (nd->flags & LK_RCU) {
		unsigned seq;
		bool negative;

		dentry = __d_lookup_rcu(parent, &nd->last, &seq);
		if (unlikely(!dentry)) {
			if (unlazy_walk(nd))
				return -ECHILD;
			return 0;
		}
		*inode = d_backing_inode(dentry);
		negative = d_is_negative(dentry);
		if (unlikely(read_seqcount_retry(&dentry->d_seq, seq)))
			return -ECHILD;
		/* The parent must not have moved while the child was read. */
		if (unlikely(read_seqcount_retry(&parent->d_seq, nd->seq)))
			return -ECHILD;
		*seqp = seq;
		status = d_revalidate(dentry, nd->flags);
		if (likely(status > 0)) {
			if (unlikely(negative))
				return -ENOENT;
			path->mnt = mnt;
			path->dentry = dentry;
			if (likely(__follow_mount_rcu(nd, path, inode, seqp)))
				return 1;
		}
		if (unlazy_child(nd, dentry, seq))
			return -ECHILD;
		if (unlikely(status == -ECHILD))
			status = d_revalidate(dentry, nd->flags);
	} else {
		dentry = __d_lookup(parent, &nd->last);
		if (unlikely(!dentry))
			return 0;
		status = d_revalidate(dentry, nd->flags);
	}
	if (unlikely(status <= 0)) {
		if (!status)
			d_invalidate(dentry);
		dput(dentry);
		return status;
	}
	if (unlikely(d_is_negative(dentry))) {
		dput(dentry);
		return -ENOENT;
	}
	path->mnt = mnt;
	path->dentry = dentry;
	status = follow_managed(path, nd);
	if (likely(status > 0)) {
		*inode = d_backing_inode(path->dentry);
		*seqp = 0;
	}
	return status;
}

struct dentry *__lookup_slow(const struct qstr *name, struct dentry *dir, unsigned int flags)
{
	struct dentry *dentry, *old;
	struct inode *inode = dir->d_inode;
	DECLARE_WAIT_QUEUE_HEAD(wq);

	/* Don't go there if it's already dead. */
	if (unlikely(IS_DEADDIR(inode)))
		return (struct dentry *)ERR_PTR(-ENOENT);
again:
	dentry = d_alloc_parallel(dir, name, &wq);
	if (IS_ERR(dentry))
		return dentry;
	if (unlikely(!d_in_lookup(dentry))) {
		if (!(flags & LK_NO_REVAL)) {
			int error = d_revalidate(dentry, flags);
			if (unlikely(error <= 0)) {
				if (!error) {
					d_invalidate(dentry);
					dput(dentry);
					goto again;
				}
				dput(dentry);
				dentry = (struct dentry *)ERR_PTR(error);
			}
		}
	} else {
		old = inode->i_op->lookup(inode, dentry, flags);
		d_lookup_done(dentry);
		if (unlikely(old)) {
			dput(dentry);
			dentry = old;
		}
	}
	return dentry;
}

struct dentry *lookup_slow(const struct qstr *name, struct dentry *dir, unsigned int flags)
{
	struct inode *inode = dir->d_inode;
	struct dentry *res;

	inode_lock_shared(inode);
	res = __lookup_slow(name, dir, flags);
	inode_unlock_shared(inode);
	return res;
}

int walk_component(struct nameidata *nd, int flags)
{
	struct path path;
	struct inode *inode;
	unsigned seq = 0;
	int err;

	if (unlikely(nd->last_type != LAST_NORM)) {
		err = handle_dots(nd, nd->last_type);
		if (!(flags & WALK_MORE) && nd->depth)
			put_link(nd);
		return err;
	}
	err = lookup_fast(nd, &path, &inode, &seq);
	if (unlikely(err <= 0)) {
		if (err < 0)
			return err;
		path.dentry = lookup_slow(&nd->last, nd->path.dentry, nd->flags);
		if (IS_ERR(path.dentry))
			return PTR_ERR(path.dentry);

		path.mnt = nd->path.mnt;
		err = follow_managed(&path, nd);
		if (unlikely(err < 0))
			return err;

		if (unlikely(d_is_negative(path.dentry))) {
			path_to_nameidata(&path, nd);
			return -ENOENT;
		}
		seq = 0;
		inode = d_backing_inode(path.dentry);
	}
	return step_into(nd, &path, flags, inode, seq);
}

/* ---- The component loop ---- */

static inline int may_lookup(struct nameidata *nd)
{
	if (nd->flags & LK_RCU) {
		int err = inode_permission(nd->inode, MASK_EXEC | MASK_NOT_BLOCK);
		if (err != -ECHILD)
			return err;
		if (unlazy_walk(nd))
			return -ECHILD;
	}
	return inode_permission(nd->inode, MASK_EXEC);
}

int link_path_walk(const char *name, struct nameidata *nd)
{
	int err;

	if (IS_ERR(name))
		return PTR_ERR(name);
	while (*name == '/')
		name++;
	if (!*name)
		return 0;

	for (;;) {
		u64 hash_len;
		int type;

		err = may_lookup(nd);
		if (err)
			return err;

		hash_len = hash_name(nd->path.dentry, name);

		type = LAST_NORM;
		if (name[0] == '.') {
			switch (hashlen_len(hash_len)) {
			case 2:
				if (name[1] == '.') {
					type = LAST_DOTDOT;
					nd->flags |= LK_JUMPED;
				}
				break;
			case 1:
				type = LAST_DOT;
			}
		}
		if (likely(type == LAST_NORM)) {
			struct dentry *parent = nd->path.dentry;
			nd->flags &= ~LK_JUMPED;
			if (unlikely(parent->d_flags & DF_OP_HASH)) {
				struct qstr this_name = {};
				this_name.hash_len = hash_len;
				this_name.name = (const unsigned char *)name;
				err = parent->d_op->d_hash(parent, &this_name);
				if (err < 0)
					return err;
				hash_len = this_name.hash_len;
				name = (const char *)this_name.name;
			}
		}

		nd->last.hash_len = hash_len;
		nd->last.name = (const unsigned char *)name;
		nd->last_type = type;

		name += hashlen_len(hash_len);
		if (!*name)
			goto OK;
		/* Any run of slashes ends the component. */
		do {
			name++;
		} while (unlikely(*name == '/'));
		if (unlikely(!*name)) {
OK:
			/* The last component of the whole name goes to the caller. */
			if (!nd->depth)
				return 0;
			name = nd->stack[nd->depth - 1].name;
			/* The trailing link of the whole name: nothing to resume. */
			if (!name)
				return 0;
			/* The body's last component; the finished link is popped. */
			err = walk_component(nd, WALK_FOLLOW);
		} else {
			err = walk_component(nd, WALK_FOLLOW | WALK_MORE);
		}
		if (err < 0)
			return err;

		if (err) {
			const char *s = get_link(nd);

			if (IS_ERR(s))
				return PTR_ERR(s);
			err = 0;
			if (unlikely(!s || !*s)) {
				/* jumped: the link is finished */
				put_link(nd);
			} else {
				nd->stack[nd->depth - 1].name = name;
				name = s;
				continue;
			}
		}
		if (unlikely(!d_can_lookup(nd->path.dentry))) {
			if (nd->flags & LK_RCU) {
				if (unlazy_walk(nd))
					return -ECHILD;
			}
			return -ENOTDIR;
		}
	}
}
