// SPDX-License-Identifier: GPL-2.0
/*
 * Whole-file flock locks, owned by the open file (shared by its duplicates
 * and across fork), and the clean-up at the final release of an open file,
 * which drops its OFD locks, flock locks and leases.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/kdev_t.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <norva/syscalls.h>
#include "locks_internal.h"

/*
 * Adds, converts or removes request's lock of its open file. A conversion
 * drops the old lock before it looks for conflicts, so a caller that must
 * wait (or may not) holds nothing meanwhile.
 */
int flock_lock_inode(struct inode *inode, struct file_lock *request)
{
	struct file_lock *new_fl = nullptr;
	struct file_lock *fl;
	struct file_lock_context *ctx;
	bool found = false;
	int error = 0;
	LIST_HEAD(dispose);

	ctx = locks_get_lock_context(inode, request->fl_type);
	if (!ctx) {
		if (request->fl_type != F_UNLCK)
			return -ENOMEM;
		return request->fl_flags & FL_EXISTS ? -ENOENT : 0;
	}
	if (!(request->fl_flags & FL_ACCESS) && request->fl_type != F_UNLCK) {
		new_fl = locks_alloc_lock();
		if (!new_fl)
			return -ENOMEM;
	}

	percpu_down_read(&file_rwsem);
	spin_lock(&ctx->flc_lock);
	if (!(request->fl_flags & FL_ACCESS)) {
		list_for_each_entry(fl, &ctx->flc_flock, fl_list) {
			if (request->fl_file != fl->fl_file)
				continue;
			if (request->fl_type == fl->fl_type)
				goto out;
			found = true;
			locks_delete_lock_ctx(fl, &dispose);
			break;
		}
		if (request->fl_type == F_UNLCK) {
			if ((request->fl_flags & FL_EXISTS) && !found)
				error = -ENOENT;
			goto out;
		}
	}

	list_for_each_entry(fl, &ctx->flc_flock, fl_list) {
		if (!flock_locks_conflict(request, fl))
			continue;
		error = -EAGAIN;
		if (!(request->fl_flags & FL_SLEEP))
			goto out;
		/* flock waiters stay out of the blocked hash: no deadlock detection. */
		error = FILE_LOCK_DEFERRED;
		locks_insert_block(fl, request);
		goto out;
	}
	if (request->fl_flags & FL_ACCESS)
		goto out;
	locks_copy_lock(new_fl, request);
	locks_insert_lock_ctx(new_fl, &ctx->flc_flock);
	new_fl = nullptr;
	error = 0;
out:
	spin_unlock(&ctx->flc_lock);
	percpu_up_read(&file_rwsem);
	if (new_fl)
		locks_free_lock(new_fl);
	locks_dispose_list(&dispose);
	return error;
}

/* The lock type of an operation word (without LOCK_NB), or -EINVAL. */
static int flock_translate_cmd(unsigned int cmd)
{
	if (cmd & LOCK_MAND)
		return (int)(cmd & (LOCK_MAND | LOCK_RW));
	switch (cmd) {
	case LOCK_SH:
		return F_RDLCK;
	case LOCK_EX:
		return F_WRLCK;
	case LOCK_UN:
		return F_UNLCK;
	}
	return -EINVAL;
}

/* Fills fl (or a new record when fl is NULL) with a whole-file lock of filp. */
static struct file_lock *flock_make_lock(struct file *filp, unsigned int type, struct file_lock *fl)
{
	if (fl)
		locks_init_lock(fl);
	else if (!(fl = locks_alloc_lock()))
		return nullptr;
	fl->fl_file = filp;
	fl->fl_owner = filp;
	fl->fl_pid = (unsigned int)current->tgid;
	fl->fl_flags = FL_FLOCK;
	fl->fl_type = (unsigned char)type;
	fl->fl_end = OFFSET_MAX;
	return fl;
}

extern "C" long sys_flock(unsigned int fd, unsigned int cmd)
{
	struct fd f = fdget(fd);
	struct file_lock *lock;
	bool can_sleep;
	int type, error;

	if (!f.file)
		return -EBADF;
	can_sleep = !(cmd & LOCK_NB);
	cmd &= ~LOCK_NB;
	error = -EBADF;
	if (cmd != LOCK_UN && !(cmd & LOCK_MAND) && !(f.file->f_mode & (FM_READ | FM_WRITE)))
		goto out;
	type = flock_translate_cmd(cmd);
	error = type;
	if (type < 0)
		goto out;
	error = -ENOMEM;
	lock = flock_make_lock(f.file, (unsigned int)type, nullptr);
	if (!lock)
		goto out;
	if (can_sleep)
		lock->fl_flags |= FL_SLEEP;
	error = security_file_lock(f.file, lock->fl_type);
	if (!error) {
		if (f.file->f_op->flock)
			error = f.file->f_op->flock(f.file, can_sleep ? F_SETLKW : F_SETLK, lock);
		else
			error = locks_lock_inode_wait(file_inode(f.file), lock);
	}
	locks_free_lock(lock);
out:
	fdput(f);
	return error;
}

static void locks_remove_flock(struct file *filp, struct file_lock_context *flctx)
{
	struct file_lock fl;

	if (!locks_list_peek(&flctx->flc_flock))
		return;
	flock_make_lock(filp, F_UNLCK, &fl);
	fl.fl_flags |= FL_CLOSE;
	if (filp->f_op->flock)
		filp->f_op->flock(filp, F_SETLKW, &fl);
	else
		flock_lock_inode(file_inode(filp), &fl);
	if (fl.fl_ops && fl.fl_ops->fl_release_private)
		fl.fl_ops->fl_release_private(&fl);
}

/*
 * Locks that still name filp after its clean-up would point at a freed
 * file: each is reported, then removed.
 */
static void locks_drop_leaked(struct file *filp, struct list_head *list, const char *name,
			      struct list_head *dispose)
{
	struct file_lock *fl, *tmp;
	struct inode *inode = file_inode(filp);

	list_for_each_entry_safe(fl, tmp, list, fl_list) {
		if (fl->fl_file != filp)
			continue;
		pr_warn("Leaked %s lock on dev=0x%x:0x%x ino=0x%lx  fl_owner=%p fl_flags=0x%x fl_type=0x%x fl_pid=%u\n",
			name, MAJOR(locks_inode_dev(inode)), MINOR(locks_inode_dev(inode)), inode->i_ino,
			fl->fl_owner, fl->fl_flags, fl->fl_type, fl->fl_pid);
		locks_delete_lock_ctx(fl, dispose);
	}
}

extern "C" void locks_remove_file(struct file *filp)
{
	struct file_lock_context *ctx = locks_inode_context(file_inode(filp));

	if (!ctx)
		return;
	locks_remove_posix(filp, filp);
	locks_remove_flock(filp, ctx);
	locks_remove_lease(filp, ctx);

	LIST_HEAD(dispose);
	percpu_down_read(&file_rwsem);
	spin_lock(&ctx->flc_lock);
	locks_drop_leaked(filp, &ctx->flc_posix, "POSIX", &dispose);
	locks_drop_leaked(filp, &ctx->flc_flock, "FLOCK", &dispose);
	locks_drop_leaked(filp, &ctx->flc_lease, "LEASE", &dispose);
	spin_unlock(&ctx->flc_lock);
	percpu_up_read(&file_rwsem);
	locks_dispose_list(&dispose);
}
EXPORT_SYMBOL(locks_remove_file);
