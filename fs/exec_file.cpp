// SPDX-License-Identifier: GPL-2.0
/*
 * The file side of exec: opening a program for execution (regular files on
 * mounts that allow it, write access denied while it runs), the set-id
 * credentials and header read of prepare_binprm, the dumpability widening
 * of would_dump and read_code for loaders.
 */
#include <norva/binfmts.h>
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/open.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/security.h>
#include <norva/string.h>
#include <norva/uidgid.h>
#include <norva/user_namespace.h>
#include <asm/cacheflush.h>
#include "exec_internal.h"

namespace {

/* Set-id bits are honoured only on mounts without the no-set-id flag. */
bool mnt_may_suid(struct vfsmount *mnt)
{
	return !(mnt->mnt_flags & MNT_NOSUID);
}

/* The effective user and group the program runs with (set-id bits). */
void bprm_fill_uid(struct norva_binprm *bprm)
{
	struct inode *inode;
	unsigned int mode;
	kuid_t uid;
	kgid_t gid;

	/* Reset first: this runs again for each interpreter. */
	bprm->cred->euid = current_euid();
	bprm->cred->egid = current_egid();

	if (!mnt_may_suid(bprm->file->f_path.mnt))
		return;
	if (task_no_new_privs(current))
		return;

	inode = file_inode(bprm->file);
	mode = READ_ONCE(inode->i_mode);
	if (!(mode & (S_ISUID | S_ISGID)))
		return;

	/* Mode and owner together, as a concurrent chmod or chown leaves them. */
	inode_lock(inode);
	mode = inode->i_mode;
	uid = inode->i_uid;
	gid = inode->i_gid;
	inode_unlock(inode);

	if (!kuid_has_mapping(bprm->cred->user_ns, uid) ||
	    !kgid_has_mapping(bprm->cred->user_ns, gid))
		return;

	if (mode & S_ISUID) {
		bprm->per_clear |= PER_CLEAR_ON_SETID;
		bprm->cred->euid = uid;
	}
	if ((mode & (S_ISGID | S_IXGRP)) == (S_ISGID | S_IXGRP)) {
		bprm->per_clear |= PER_CLEAR_ON_SETID;
		bprm->cred->egid = gid;
	}
}

} /* namespace */

extern "C" {

bool path_noexec(const struct path *path)
{
	return (path->mnt->mnt_flags & MNT_NOEXEC) ||
	       (path->mnt->mnt_sb->s_iflags & SB_I_NOEXEC);
}

struct file *do_open_execat(int fd, struct filename *name, int flags)
{
	struct file *file;
	int err;
	struct open_flags open_exec_flags = {
		.open_flag = O_LARGEFILE | O_RDONLY | __FMODE_EXEC,
		.mode = 0,
		.acc_mode = MASK_EXEC | MASK_OPEN,
		.intent = LK_OPEN,
		.lookup_flags = LK_FOLLOW,
	};

	if ((flags & ~(AT_SYMLINK_NOFOLLOW | ATF_EMPTY_PATH)) != 0)
		return (struct file *)ERR_PTR(-EINVAL);
	if (flags & AT_SYMLINK_NOFOLLOW)
		open_exec_flags.lookup_flags &= ~LK_FOLLOW;
	if (flags & ATF_EMPTY_PATH)
		open_exec_flags.lookup_flags |= LK_EMPTY;

	file = do_filp_open(fd, name, &open_exec_flags);
	if (IS_ERR(file))
		return file;

	err = -EACCES;
	if (!S_ISREG(file_inode(file)->i_mode))
		goto exit;
	if (path_noexec(&file->f_path))
		goto exit;
	err = deny_write_access(file);
	if (err)
		goto exit;
	/* No file-notification service exists to report the open to. */
	return file;
exit:
	fput(file);
	return (struct file *)ERR_PTR(err);
}

struct file *open_exec(const char *name)
{
	struct filename *filename = getname_kernel(name);
	struct file *f = (struct file *)filename;

	if (!IS_ERR(filename)) {
		f = do_open_execat(AT_FDCWD, filename, 0);
		putname(filename);
	}
	return f;
}

int prepare_binprm(struct norva_binprm *bprm)
{
	int retval;
	loff_t pos = 0;

	bprm_fill_uid(bprm);
	retval = security_bprm_set_creds(bprm);
	if (retval)
		return retval;
	bprm->called_set_creds = 1;

	memset(bprm->buf, 0, BINPRM_BUF_SIZE);
	return (int)kernel_read(bprm->file, bprm->buf, BINPRM_BUF_SIZE, &pos);
}

void would_dump(struct norva_binprm *bprm, struct file *file)
{
	struct inode *inode = file_inode(file);

	if (inode_permission(inode, MASK_READ) < 0) {
		struct user_namespace *old, *user_ns;

		bprm->interp_flags |= BINPRM_FLAGS_ENFORCE_NONDUMP;
		/* The nearest namespace privileged over the file owns the dump. */
		user_ns = old = bprm->mm->user_ns;
		while (user_ns != &init_user_ns && !privileged_wrt_inode_uidgid(user_ns, inode))
			user_ns = user_ns->parent;
		if (old != user_ns) {
			bprm->mm->user_ns = get_user_ns(user_ns);
			put_user_ns(old);
		}
	}
}

ssize_t read_code(struct file *file, unsigned long addr, loff_t pos, size_t len)
{
	ssize_t res = vfs_read(file, (char __user *)addr, len, &pos);

	if (res > 0)
		flush_icache_range(addr, addr + len);
	return res;
}

} /* extern "C" */
