// SPDX-License-Identifier: GPL-2.0
/*
 * The calls of the open family that change or check a file without
 * transferring data: truncation, space allocation, the access check with
 * the real ids, the working and root directory, mode and ownership. Each
 * takes write access on the mount where it changes something and hands
 * the change to notify_change under the inode lock.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/file.h>
#include <norva/filelock.h>
#include <norva/fs.h>
#include <norva/fs_struct.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/open.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <norva/syscalls.h>
#include <norva/tty.h>
#include <norva/uidgid.h>
#include <norva/user_namespace.h>
#include "namei_internal.h"

/* The securebits bit that keeps root's capabilities from following uid changes. */
#define SECURE_NO_SETUID_FIXUP_BIT 0x4

extern "C" int do_truncate(struct dentry *dentry, loff_t length, unsigned int time_attrs, struct file *filp)
{
	struct iattr newattrs;
	int ret;

	if (length < 0)
		return -EINVAL;
	newattrs.ia_size = length;
	newattrs.ia_valid = IAV_SIZE | time_attrs;
	if (filp) {
		newattrs.ia_file = filp;
		newattrs.ia_valid |= IAV_FILE;
	}
	ret = dentry_needs_remove_privs(dentry);
	if (ret < 0)
		return ret;
	if (ret)
		newattrs.ia_valid |= ret | IAV_FORCE;

	inode_lock(dentry->d_inode);
	ret = notify_change(dentry, &newattrs, nullptr);
	inode_unlock(dentry->d_inode);
	return ret;
}

extern "C" long vfs_truncate(const struct path *path, loff_t length)
{
	struct inode *inode = path->dentry->d_inode;
	long error;

	if (S_ISDIR(inode->i_mode))
		return -EISDIR;
	if (!S_ISREG(inode->i_mode))
		return -EINVAL;

	error = mnt_want_write(path->mnt);
	if (error)
		return error;
	error = inode_permission(inode, MASK_WRITE);
	if (error)
		goto mnt_drop;
	error = -EPERM;
	if (IS_APPEND(inode))
		goto mnt_drop;
	error = get_write_access(inode);
	if (error)
		goto mnt_drop;
	/* Leases in the way are broken as for an open for writing. */
	error = break_lease(inode, O_WRONLY);
	if (!error)
		error = locks_verify_truncate(inode, nullptr, length);
	if (!error)
		error = security_path_truncate(path);
	if (!error)
		error = do_truncate(path->dentry, length, 0, nullptr);
	put_write_access(inode);
mnt_drop:
	mnt_drop_write(path->mnt);
	return error;
}
EXPORT_SYMBOL(vfs_truncate);

extern "C" long do_sys_truncate(const char __user *pathname, loff_t length)
{
	unsigned int lookup_flags = LK_FOLLOW;
	struct path path;
	long error;

	if (length < 0)
		return -EINVAL;
retry:
	error = user_path_at(AT_FDCWD, pathname, lookup_flags, &path);
	if (!error) {
		error = vfs_truncate(&path, length);
		path_put(&path);
	}
	if (retry_estale(error, lookup_flags)) {
		lookup_flags |= LK_REVAL;
		goto retry;
	}
	return error;
}

extern "C" long sys_truncate(const char __user *path, long length)
{
	return do_sys_truncate(path, length);
}

extern "C" long sys_truncate64(const char __user *path, loff_t length)
{
	return do_sys_truncate(path, length);
}

/* The file already holds write access: no write count and no lease break here. */
extern "C" long do_sys_ftruncate(unsigned int fd, loff_t length, int small)
{
	struct inode *inode;
	struct dentry *dentry;
	struct fd f;
	int error;

	if (length < 0)
		return -EINVAL;
	f = fdget(fd);
	if (!f.file)
		return -EBADF;

	if (f.file->f_flags & O_LARGEFILE)
		small = 0;
	dentry = f.file->f_path.dentry;
	inode = dentry->d_inode;
	error = -EINVAL;
	if (!S_ISREG(inode->i_mode) || !(f.file->f_mode & FM_WRITE))
		goto out;
	if (small && length > MAX_NON_LFS)
		goto out;
	error = -EPERM;
	if (IS_APPEND(inode))
		goto out;

	sb_start_write(inode->i_sb);
	error = locks_verify_truncate(inode, f.file, length);
	if (!error)
		error = security_path_truncate(&f.file->f_path);
	if (!error)
		error = do_truncate(dentry, length, IAV_MTIME | IAV_CTIME, f.file);
	sb_end_write(inode->i_sb);
out:
	fdput(f);
	return error;
}

extern "C" long sys_ftruncate(unsigned int fd, unsigned long length)
{
	return do_sys_ftruncate(fd, length, 1);
}

extern "C" long sys_ftruncate64(unsigned int fd, loff_t length)
{
	return do_sys_ftruncate(fd, length, 0);
}

extern "C" int vfs_fallocate(struct file *file, int mode, loff_t offset, loff_t len)
{
	struct inode *inode = file_inode(file);
	long ret;

	if (offset < 0 || len <= 0)
		return -EINVAL;
	if (mode & ~FALLOC_FL_SUPPORTED_MASK)
		return -EOPNOTSUPP;
	/* Punching a hole and zeroing a range exclude each other; a hole keeps the size. */
	if ((mode & (FALLOC_FL_PUNCH_HOLE | FALLOC_FL_ZERO_RANGE)) ==
	    (FALLOC_FL_PUNCH_HOLE | FALLOC_FL_ZERO_RANGE))
		return -EOPNOTSUPP;
	if ((mode & FALLOC_FL_PUNCH_HOLE) && !(mode & FALLOC_FL_KEEP_SIZE))
		return -EOPNOTSUPP;
	if ((mode & FALLOC_FL_COLLAPSE_RANGE) && (mode & ~FALLOC_FL_COLLAPSE_RANGE))
		return -EINVAL;
	if ((mode & FALLOC_FL_INSERT_RANGE) && (mode & ~FALLOC_FL_INSERT_RANGE))
		return -EINVAL;
	if ((mode & FALLOC_FL_UNSHARE_RANGE) && (mode & ~(FALLOC_FL_UNSHARE_RANGE | FALLOC_FL_KEEP_SIZE)))
		return -EINVAL;
	if (!(file->f_mode & FM_WRITE))
		return -EBADF;
	if ((mode & ~FALLOC_FL_KEEP_SIZE) && IS_APPEND(inode))
		return -EPERM;
	if (IS_IMMUTABLE(inode))
		return -EPERM;
	if (IS_SWAPFILE(inode))
		return -ETXTBSY;
	ret = security_file_permission(file, MASK_WRITE);
	if (ret)
		return ret;
	if (S_ISFIFO(inode->i_mode))
		return -ESPIPE;
	if (S_ISDIR(inode->i_mode))
		return -EISDIR;
	if (!S_ISREG(inode->i_mode) && !S_ISBLK(inode->i_mode))
		return -ENODEV;
	if (((offset + len) > inode->i_sb->s_maxbytes) || ((offset + len) < 0))
		return -EFBIG;
	if (!file->f_op->fallocate)
		return -EOPNOTSUPP;

	if (S_ISREG(inode->i_mode))
		sb_start_write(inode->i_sb);
	ret = file->f_op->fallocate(file, mode, offset, len);
	if (S_ISREG(inode->i_mode))
		sb_end_write(inode->i_sb);
	return ret;
}
EXPORT_SYMBOL(vfs_fallocate);

extern "C" int ksys_fallocate(int fd, int mode, loff_t offset, loff_t len)
{
	struct fd f = fdget(fd);
	int error = -EBADF;

	if (f.file) {
		error = vfs_fallocate(f.file, mode, offset, len);
		fdput(f);
	}
	return error;
}

extern "C" long sys_fallocate(int fd, int mode, loff_t offset, loff_t len)
{
	return ksys_fallocate(fd, mode, offset, len);
}

/* ---- access ---- */

static bool path_noexec(const struct path *path)
{
	return (path->mnt->mnt_flags & MNT_NOEXEC) || (path->mnt->mnt_sb->s_iflags & SB_I_NOEXEC);
}

/* The check runs with the real ids, and root's capabilities only for a real root. */
extern "C" long do_faccessat(int dfd, const char __user *filename, int mode)
{
	const struct cred *old_cred;
	struct cred *override_cred;
	struct path path;
	struct inode *inode;
	unsigned int lookup_flags = LK_FOLLOW;
	int res;

	if (mode & ~(F_OK | X_OK | W_OK | R_OK))
		return -EINVAL;

	override_cred = prepare_creds();
	if (!override_cred)
		return -ENOMEM;
	override_cred->fsuid = override_cred->uid;
	override_cred->fsgid = override_cred->gid;
	if (!(override_cred->securebits & SECURE_NO_SETUID_FIXUP_BIT)) {
		kuid_t root_uid = make_kuid(override_cred->user_ns, 0);

		if (!uid_eq(override_cred->uid, root_uid))
			override_cred->cap_effective = CAP_EMPTY_SET;
		else
			override_cred->cap_effective = override_cred->cap_permitted;
	}
	old_cred = override_creds(override_cred);
retry:
	res = user_path_at(dfd, filename, lookup_flags, &path);
	if (res)
		goto out;

	inode = path.dentry->d_inode;
	if ((mode & MASK_EXEC) && S_ISREG(inode->i_mode)) {
		res = -EACCES;
		if (path_noexec(&path))
			goto out_path_release;
	}
	res = inode_permission(inode, mode | MASK_ACCESS);
	/* Only a file that is not special can be written on a read-only mount. */
	if (res || !(mode & W_OK))
		goto out_path_release;
	if (S_ISCHR(inode->i_mode) || S_ISBLK(inode->i_mode) || S_ISFIFO(inode->i_mode) ||
	    S_ISSOCK(inode->i_mode))
		goto out_path_release;
	if (__mnt_is_readonly(path.mnt))
		res = -EROFS;
out_path_release:
	path_put(&path);
	if (retry_estale(res, lookup_flags)) {
		lookup_flags |= LK_REVAL;
		goto retry;
	}
out:
	revert_creds(old_cred);
	put_cred(override_cred);
	return res;
}

extern "C" long sys_faccessat(int dfd, const char __user *filename, int mode)
{
	return do_faccessat(dfd, filename, mode);
}

extern "C" long sys_access(const char __user *filename, int mode)
{
	return do_faccessat(AT_FDCWD, filename, mode);
}

/* ---- Working and root directory ---- */

extern "C" int ksys_chdir(const char __user *filename)
{
	struct path path;
	unsigned int lookup_flags = LK_FOLLOW | LK_DIRECTORY;
	int error;

retry:
	error = user_path_at(AT_FDCWD, filename, lookup_flags, &path);
	if (error)
		return error;
	error = inode_permission(path.dentry->d_inode, MASK_EXEC | MASK_CHDIR);
	if (!error)
		set_fs_pwd(current->fs, &path);
	path_put(&path);
	if (retry_estale(error, lookup_flags)) {
		lookup_flags |= LK_REVAL;
		goto retry;
	}
	return error;
}

extern "C" long sys_chdir(const char __user *filename)
{
	return ksys_chdir(filename);
}

extern "C" long sys_fchdir(unsigned int fd)
{
	struct fd f = fdget_raw(fd);
	int error;

	if (!f.file)
		return -EBADF;
	error = -ENOTDIR;
	if (d_can_lookup(f.file->f_path.dentry)) {
		error = inode_permission(file_inode(f.file), MASK_EXEC | MASK_CHDIR);
		if (!error)
			set_fs_pwd(current->fs, &f.file->f_path);
	}
	fdput(f);
	return error;
}

extern "C" int ksys_chroot(const char __user *filename)
{
	struct path path;
	unsigned int lookup_flags = LK_FOLLOW | LK_DIRECTORY;
	int error;

retry:
	error = user_path_at(AT_FDCWD, filename, lookup_flags, &path);
	if (error)
		return error;
	error = inode_permission(path.dentry->d_inode, MASK_EXEC | MASK_CHDIR);
	if (error)
		goto dput_and_out;
	error = -EPERM;
	if (!ns_capable(current_user_ns(), CAP_SYS_CHROOT))
		goto dput_and_out;
	error = security_path_chroot(&path);
	if (error)
		goto dput_and_out;
	set_fs_root(current->fs, &path);
dput_and_out:
	path_put(&path);
	if (retry_estale(error, lookup_flags)) {
		lookup_flags |= LK_REVAL;
		goto retry;
	}
	return error;
}

extern "C" long sys_chroot(const char __user *filename)
{
	return ksys_chroot(filename);
}

/* ---- Mode and ownership ---- */

/* No lease code: notify_change never reports a delegation to wait for. */
static int chmod_common(const struct path *path, umode_t mode)
{
	struct inode *inode = path->dentry->d_inode;
	struct iattr newattrs;
	int error = mnt_want_write(path->mnt);

	if (error)
		return error;
	inode_lock(inode);
	error = security_path_chmod(path, mode);
	if (!error) {
		newattrs.ia_mode = (mode & S_IALLUGO) | (inode->i_mode & ~S_IALLUGO);
		newattrs.ia_valid = IAV_MODE | IAV_CTIME;
		error = notify_change(path->dentry, &newattrs, nullptr);
	}
	inode_unlock(inode);
	mnt_drop_write(path->mnt);
	return error;
}

extern "C" int ksys_fchmod(unsigned int fd, umode_t mode)
{
	struct fd f = fdget(fd);
	int err = -EBADF;

	if (f.file) {
		err = chmod_common(&f.file->f_path, mode);
		fdput(f);
	}
	return err;
}

extern "C" long do_fchmodat(int dfd, const char __user *filename, umode_t mode)
{
	struct path path;
	unsigned int lookup_flags = LK_FOLLOW;
	int error;

retry:
	error = user_path_at(dfd, filename, lookup_flags, &path);
	if (!error) {
		error = chmod_common(&path, mode);
		path_put(&path);
		if (retry_estale(error, lookup_flags)) {
			lookup_flags |= LK_REVAL;
			goto retry;
		}
	}
	return error;
}

extern "C" long sys_fchmod(unsigned int fd, umode_t mode)
{
	return ksys_fchmod(fd, mode);
}

extern "C" long sys_fchmodat(int dfd, const char __user *filename, umode_t mode)
{
	return do_fchmodat(dfd, filename, mode);
}

extern "C" long sys_chmod(const char __user *filename, umode_t mode)
{
	return do_fchmodat(AT_FDCWD, filename, mode);
}

/* The caller holds write access on the mount. */
static int chown_common(const struct path *path, uid_t user, gid_t group)
{
	struct inode *inode = path->dentry->d_inode;
	struct iattr newattrs;
	kuid_t uid = make_kuid(current_user_ns(), user);
	kgid_t gid = make_kgid(current_user_ns(), group);
	int error;

	newattrs.ia_valid = IAV_CTIME;
	if (user != (uid_t)-1) {
		if (!uid_valid(uid))
			return -EINVAL;
		newattrs.ia_valid |= IAV_UID;
		newattrs.ia_uid = uid;
	}
	if (group != (gid_t)-1) {
		if (!gid_valid(gid))
			return -EINVAL;
		newattrs.ia_valid |= IAV_GID;
		newattrs.ia_gid = gid;
	}
	if (!S_ISDIR(inode->i_mode))
		newattrs.ia_valid |= IAV_KILL_SUID | IAV_KILL_SGID | IAV_KILL_PRIV;
	inode_lock(inode);
	error = security_path_chown(path, uid, gid);
	if (!error)
		error = notify_change(path->dentry, &newattrs, nullptr);
	inode_unlock(inode);
	return error;
}

extern "C" int do_fchownat(int dfd, const char __user *filename, uid_t user, gid_t group, int flag)
{
	struct path path;
	unsigned int lookup_flags;
	int error = -EINVAL;

	if ((flag & ~(AT_SYMLINK_NOFOLLOW | ATF_EMPTY_PATH)) != 0)
		return error;
	lookup_flags = (flag & AT_SYMLINK_NOFOLLOW) ? 0 : LK_FOLLOW;
	if (flag & ATF_EMPTY_PATH)
		lookup_flags |= LK_EMPTY;
retry:
	error = user_path_at(dfd, filename, lookup_flags, &path);
	if (error)
		return error;
	error = mnt_want_write(path.mnt);
	if (!error) {
		error = chown_common(&path, user, group);
		mnt_drop_write(path.mnt);
	}
	path_put(&path);
	if (retry_estale(error, lookup_flags)) {
		lookup_flags |= LK_REVAL;
		goto retry;
	}
	return error;
}

extern "C" int ksys_fchown(unsigned int fd, uid_t user, gid_t group)
{
	struct fd f = fdget(fd);
	int error = -EBADF;

	if (!f.file)
		return error;
	error = mnt_want_write_file(f.file);
	if (!error) {
		error = chown_common(&f.file->f_path, user, group);
		mnt_drop_write_file(f.file);
	}
	fdput(f);
	return error;
}

extern "C" long sys_fchownat(int dfd, const char __user *filename, uid_t user, gid_t group, int flag)
{
	return do_fchownat(dfd, filename, user, group, flag);
}

extern "C" long sys_chown(const char __user *filename, uid_t user, gid_t group)
{
	return do_fchownat(AT_FDCWD, filename, user, group, 0);
}

extern "C" long sys_lchown(const char __user *filename, uid_t user, gid_t group)
{
	return do_fchownat(AT_FDCWD, filename, user, group, AT_SYMLINK_NOFOLLOW);
}

extern "C" long sys_fchown(unsigned int fd, uid_t user, gid_t group)
{
	return ksys_fchown(fd, user, group);
}

/* Hangs up the caller's controlling terminal, as if its line had dropped. */
extern "C" long sys_vhangup(void)
{
	if (!capable(CAP_SYS_TTY_CONFIG))
		return -EPERM;
	tty_vhangup_self();
	return 0;
}
