/* SPDX-License-Identifier: GPL-2.0 */
/*
 * File-change notification as the VFS reports it: one small call after
 * each operation that produces an event (fsnotify_open, fsnotify_access,
 * fsnotify_modify, fsnotify_close, fsnotify_create, fsnotify_unlink,
 * fsnotify_move, fsnotify_change, fsnotify_xattr), fsnotify_perm before an
 * open or read (a listener may refuse it), and the clean-up calls of inode
 * eviction, mount removal and unmount. Files opened with FM_NONOTIFY (a
 * listener's own descriptors) produce no events.
 *
 * The listeners' side is <norva/fsnotify_backend.h>.
 */
#ifndef _NORVA_FSNOTIFY_H
#define _NORVA_FSNOTIFY_H

#include <norva/dcache.h>
#include <norva/fs.h>
#include <norva/fsnotify_backend.h>
#include <norva/namei.h>
#include <norva/path.h>

struct super_block;
struct files_struct;

__BEGIN_DECLS
/* Deliver one event about to_tell; a permission event returns the first refusal. */
int fsnotify(struct inode *to_tell, u32 mask, const void *data, int data_is,
	     const unsigned char *file_name, u32 cookie);
/* Report an event on dentry (or path's dentry) to its parent directory. */
int __fsnotify_parent(const struct path *path, struct dentry *dentry, u32 mask);
/* The next rename cookie; the first is 1. */
u32 fsnotify_get_cookie(void);
void __fsnotify_inode_delete(struct inode *inode);
void __fsnotify_vfsmount_delete(struct vfsmount *mnt);
void fsnotify_unmount_inodes(struct super_block *sb);
/* Whether dir's marks want the events of its children. */
bool fsnotify_inode_watches_children(struct inode *inode);

/* Directory notification: the notify file-control command is fcntl_dirnotify. */
extern int dir_notify_enable;
void dnotify_flush(struct file *filp, struct files_struct *id);

long sys_inotify_init(void);
long sys_inotify_init1(int flags);
long sys_inotify_add_watch(int fd, const char __user *pathname, u32 mask);
long sys_inotify_rm_watch(int fd, s32 wd);
long sys_fanotify_init(unsigned int flags, unsigned int event_f_flags);
long sys_fanotify_mark(int fanotify_fd, unsigned int flags, u64 mask, int dfd,
		       const char __user *pathname);
__END_DECLS

/* Set or clear a new child's parent-watched flag; dentry->d_lock held. */
static inline void fsnotify_update_flags(struct dentry *dentry)
{
	struct dentry *parent = dentry->d_parent;

	if (parent != dentry && parent->d_inode && fsnotify_inode_watches_children(parent->d_inode))
		dentry->d_flags |= DF_PARENT_WATCHED;
	else
		dentry->d_flags &= ~DF_PARENT_WATCHED;
}

static inline u32 fsnotify_isdir(const struct inode *inode)
{
	return S_ISDIR(inode->i_mode) ? FS_ISDIR : 0;
}

/* An event about an open file, to its parent and to itself. */
static inline int fsnotify_file(struct file *file, u32 mask)
{
	const struct path *path = &file->f_path;
	struct inode *inode = file_inode(file);
	int ret;

	if (file->f_mode & FM_NONOTIFY)
		return 0;
	mask |= fsnotify_isdir(inode);
	ret = __fsnotify_parent(path, nullptr, mask);
	if (ret)
		return ret;
	return fsnotify(inode, mask, path, FSNOTIFY_EVENT_PATH, nullptr, 0);
}

/* Before an open (MASK_OPEN) or a read (MASK_READ): 0, or a listener's refusal. */
static inline int fsnotify_perm(struct file *file, int mask)
{
	if (mask & MASK_OPEN)
		return fsnotify_file(file, FS_OPEN_PERM);
	if (mask & MASK_READ)
		return fsnotify_file(file, FS_ACCESS_PERM);
	return 0;
}

static inline void fsnotify_open(struct file *file) { fsnotify_file(file, FS_OPEN); }
static inline void fsnotify_access(struct file *file) { fsnotify_file(file, FS_ACCESS); }
static inline void fsnotify_modify(struct file *file) { fsnotify_file(file, FS_MODIFY); }

static inline void fsnotify_close(struct file *file)
{
	fsnotify_file(file, (file->f_mode & FM_WRITE) ? FS_CLOSE_WRITE : FS_CLOSE_NOWRITE);
}

/* An event about the object behind dentry, with no file. */
static inline void fsnotify_dentry(struct dentry *dentry, u32 mask)
{
	struct inode *inode = dentry->d_inode;

	mask |= fsnotify_isdir(inode);
	__fsnotify_parent(nullptr, dentry, mask);
	fsnotify(inode, mask, inode, FSNOTIFY_EVENT_INODE, nullptr, 0);
}

/* A new entry dentry in dir (file, directory, node, symbolic link or link). */
static inline void fsnotify_create(struct inode *dir, struct dentry *dentry)
{
	struct inode *inode = dentry->d_inode;

	fsnotify(dir, FS_CREATE | fsnotify_isdir(inode), inode, FSNOTIFY_EVENT_INODE,
		 dentry->d_name.name, 0);
}

/* A new hard link new_dentry to inode in dir: the inode's link count changed too. */
static inline void fsnotify_link(struct inode *dir, struct inode *inode, struct dentry *new_dentry)
{
	fsnotify(inode, FS_ATTRIB, inode, FSNOTIFY_EVENT_INODE, nullptr, 0);
	fsnotify(dir, FS_CREATE, inode, FSNOTIFY_EVENT_INODE, new_dentry->d_name.name, 0);
}

/* The object of an entry lost its last link: it is reported deleted, its marks go. */
static inline void fsnotify_inoderemove(struct inode *inode)
{
	fsnotify(inode, FS_DELETE_SELF, inode, FSNOTIFY_EVENT_INODE, nullptr, 0);
	__fsnotify_inode_delete(inode);
}

/* dentry was removed from dir (before d_delete; the dentry still names it). */
static inline void fsnotify_unlink(struct inode *dir, struct dentry *dentry)
{
	struct inode *inode = dentry->d_inode;

	fsnotify(dir, FS_DELETE | fsnotify_isdir(inode), inode, FSNOTIFY_EVENT_INODE,
		 dentry->d_name.name, 0);
	if (inode->i_nlink == 0)
		fsnotify_inoderemove(inode);
	else
		fsnotify(inode, FS_ATTRIB, inode, FSNOTIFY_EVENT_INODE, nullptr, 0);
}

/*
 * A rename of moved from old_dir/old_name to new_dir (as moved's new name);
 * target is the inode it replaced, or null.
 */
static inline void fsnotify_move(struct inode *old_dir, struct inode *new_dir,
				 const unsigned char *old_name, struct dentry *moved,
				 struct inode *target)
{
	struct inode *source = moved->d_inode;
	u32 isdir = fsnotify_isdir(source);
	u32 cookie = fsnotify_get_cookie();
	const unsigned char *new_name = moved->d_name.name;

	/* Within one directory the moved-from half is also dnotify's rename. */
	u32 from_mask = FS_MOVED_FROM | isdir | (old_dir == new_dir ? FS_DN_RENAME : 0);

	fsnotify(old_dir, from_mask, source, FSNOTIFY_EVENT_INODE, old_name, cookie);
	fsnotify(new_dir, FS_MOVED_TO | isdir, source, FSNOTIFY_EVENT_INODE, new_name, cookie);
	if (target) {
		if (target->i_nlink == 0)
			fsnotify_inoderemove(target);
		else
			fsnotify(target, FS_ATTRIB, target, FSNOTIFY_EVENT_INODE, nullptr, 0);
	}
	fsnotify(source, FS_MOVE_SELF, source, FSNOTIFY_EVENT_INODE, nullptr, 0);
}

/* Attributes of dentry changed (ia_valid: the IAV_* bits of the change). */
static inline void fsnotify_change(struct dentry *dentry, unsigned int ia_valid)
{
	u32 mask = 0;

	if (ia_valid & (IAV_UID | IAV_GID | IAV_MODE))
		mask |= FS_ATTRIB;
	if (ia_valid & IAV_SIZE)
		mask |= FS_MODIFY;
	if ((ia_valid & (IAV_ATIME | IAV_MTIME)) == (IAV_ATIME | IAV_MTIME))
		mask |= FS_ATTRIB;
	else if (ia_valid & IAV_ATIME)
		mask |= FS_ACCESS;
	else if (ia_valid & IAV_MTIME)
		mask |= FS_MODIFY;
	if (mask)
		fsnotify_dentry(dentry, mask);
}

static inline void fsnotify_xattr(struct dentry *dentry) { fsnotify_dentry(dentry, FS_ATTRIB); }

#endif /* _NORVA_FSNOTIFY_H */
