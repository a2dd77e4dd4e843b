// SPDX-License-Identifier: GPL-2.0
/*
 * POSIX record locks (owned by the process's file table) and
 * open-file-description locks (owned by the open file): the set and test
 * engine over an inode's sorted POSIX list, the fcntl commands, waiting,
 * the removal at close and the mandatory-locking checks.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fdtable.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/pid.h>
#include <norva/sched.h>
#include <norva/scope_exit.h>
#include <norva/security.h>
#include "locks_internal.h"

/* ---- The engine ---- */

/*
 * Applies, changes or removes request's range for its owner (only tests
 * with FL_ACCESS). The owner's locks stay contiguous, sorted by start,
 * non-overlapping, and touching locks of one type are merged. A failure
 * with -ENOLCK changes nothing.
 */
int posix_lock_inode(struct inode *inode, struct file_lock *request, struct file_lock *conflock)
{
	struct file_lock *fl, *tmp;
	struct file_lock *new_fl = nullptr, *new_fl2 = nullptr;
	struct file_lock *left = nullptr, *right = nullptr;
	struct file_lock_context *ctx;
	bool added = false;
	int error;
	LIST_HEAD(dispose);

	ctx = locks_get_lock_context(inode, request->fl_type);
	if (!ctx)
		return request->fl_type == F_UNLCK ? 0 : -ENOMEM;

	/* Spares, allocated before the spinlock; missing ones matter only when needed. */
	if (!(request->fl_flags & FL_ACCESS) &&
	    (request->fl_type != F_UNLCK || request->fl_start != 0 || request->fl_end != OFFSET_MAX)) {
		new_fl = locks_alloc_lock();
		new_fl2 = locks_alloc_lock();
	}

	percpu_down_read(&file_rwsem);
	spin_lock(&ctx->flc_lock);
	if (request->fl_type != F_UNLCK) {
		list_for_each_entry(fl, &ctx->flc_posix, fl_list) {
			if (!posix_locks_conflict(request, fl))
				continue;
			if (conflock)
				locks_copy_conflock(conflock, fl);
			error = -EAGAIN;
			if (!(request->fl_flags & FL_SLEEP))
				goto out;
			/* Detection and queueing in one section: no cycle forms in between. */
			error = -EDEADLK;
			spin_lock(&blocked_lock_lock);
			if (!posix_locks_deadlock(request, fl)) {
				error = FILE_LOCK_DEFERRED;
				__locks_insert_block(fl, request);
			}
			spin_unlock(&blocked_lock_lock);
			goto out;
		}
	}

	error = 0;
	if (request->fl_flags & FL_ACCESS)
		goto out;

	/* The first lock of this owner. */
	list_for_each_entry(fl, &ctx->flc_posix, fl_list) {
		if (posix_same_owner(request, fl))
			break;
	}

	/* start - 1 rather than end + 1 throughout: an end of OFFSET_MAX must not overflow. */
	list_for_each_entry_safe_from(fl, tmp, &ctx->flc_posix, fl_list) {
		if (!posix_same_owner(request, fl))
			break;
		if (request->fl_type == fl->fl_type) {
			if (fl->fl_end < request->fl_start - 1)
				continue;
			if (fl->fl_start - 1 > request->fl_end)
				break;
			/* Overlapping or touching: the union of both. */
			if (fl->fl_start > request->fl_start)
				fl->fl_start = request->fl_start;
			else
				request->fl_start = fl->fl_start;
			if (fl->fl_end < request->fl_end)
				fl->fl_end = request->fl_end;
			else
				request->fl_end = fl->fl_end;
			if (added) {
				locks_delete_lock_ctx(fl, &dispose);
				continue;
			}
			request = fl;
			added = true;
		} else {
			if (fl->fl_end < request->fl_start)
				continue;
			if (fl->fl_start > request->fl_end)
				break;
			if (request->fl_type == F_UNLCK)
				added = true;
			if (fl->fl_start < request->fl_start)
				left = fl;
			if (fl->fl_end > request->fl_end) {
				right = fl;
				break;
			}
			if (fl->fl_start >= request->fl_start) {
				/* The request covers this lock completely: it takes its place. */
				if (added) {
					locks_delete_lock_ctx(fl, &dispose);
					continue;
				}
				error = -ENOLCK;
				if (!new_fl)
					goto out;
				locks_copy_lock(new_fl, request);
				request = new_fl;
				new_fl = nullptr;
				locks_insert_lock_ctx(request, &fl->fl_list);
				locks_delete_lock_ctx(fl, &dispose);
				added = true;
			}
		}
	}

	/* Splitting one lock in two needs the second spare; nothing has changed yet then. */
	error = -ENOLCK;
	if (right && left == right && !new_fl2)
		goto out;

	error = 0;
	if (!added) {
		if (request->fl_type == F_UNLCK) {
			if (request->fl_flags & FL_EXISTS)
				error = -ENOENT;
			goto out;
		}
		if (!new_fl) {
			error = -ENOLCK;
			goto out;
		}
		locks_copy_lock(new_fl, request);
		locks_insert_lock_ctx(new_fl, &fl->fl_list);
		fl = new_fl;
		new_fl = nullptr;
	}
	if (right) {
		if (left == right) {
			left = new_fl2;
			new_fl2 = nullptr;
			locks_copy_lock(left, right);
			locks_insert_lock_ctx(left, &fl->fl_list);
		}
		right->fl_start = request->fl_end + 1;
		locks_wake_up_blocks(right);
	}
	if (left) {
		left->fl_end = request->fl_start - 1;
		locks_wake_up_blocks(left);
	}
out:
	spin_unlock(&ctx->flc_lock);
	percpu_up_read(&file_rwsem);
	if (new_fl)
		locks_free_lock(new_fl);
	if (new_fl2)
		locks_free_lock(new_fl2);
	locks_dispose_list(&dispose);
	return error;
}

extern "C" {

int posix_lock_file(struct file *filp, struct file_lock *fl, struct file_lock *conflock)
{
	return posix_lock_inode(file_inode(filp), fl, conflock);
}
EXPORT_SYMBOL(posix_lock_file);

void posix_test_lock(struct file *filp, struct file_lock *fl)
{
	struct file_lock_context *ctx = locks_inode_context(file_inode(filp));
	struct file_lock *cfl;

	if (!ctx || !locks_list_peek(&ctx->flc_posix)) {
		fl->fl_type = F_UNLCK;
		return;
	}
	nv::guard<spinlock_t> g(&ctx->flc_lock);
	list_for_each_entry(cfl, &ctx->flc_posix, fl_list) {
		if (posix_locks_conflict(fl, cfl)) {
			locks_copy_conflock(fl, cfl);
			return;
		}
	}
	fl->fl_type = F_UNLCK;
}
EXPORT_SYMBOL(posix_test_lock);

int vfs_lock_file(struct file *filp, unsigned int cmd, struct file_lock *fl, struct file_lock *conf)
{
	if (filp->f_op->lock)
		return filp->f_op->lock(filp, (int)cmd, fl);
	return posix_lock_file(filp, fl, conf);
}
EXPORT_SYMBOL_GPL(vfs_lock_file);

int vfs_test_lock(struct file *filp, struct file_lock *fl)
{
	if (filp->f_op->lock)
		return filp->f_op->lock(filp, F_GETLK, fl);
	posix_test_lock(filp, fl);
	return 0;
}
EXPORT_SYMBOL_GPL(vfs_test_lock);

int vfs_cancel_lock(struct file *filp, struct file_lock *fl)
{
	if (filp->f_op->lock)
		return filp->f_op->lock(filp, F_CANCELLK, fl);
	return 0;
}
EXPORT_SYMBOL_GPL(vfs_cancel_lock);

int locks_lock_inode_wait(struct inode *inode, struct file_lock *fl)
{
	switch (fl->fl_flags & (FL_POSIX | FL_FLOCK)) {
	case FL_POSIX:
		return locks_wait(fl, [&] { return posix_lock_inode(inode, fl, nullptr); });
	case FL_FLOCK:
		return locks_wait(fl, [&] { return flock_lock_inode(inode, fl); });
	default:
		BUG();
	}
}
EXPORT_SYMBOL(locks_lock_inode_wait);

} /* extern "C" */

/* ---- From and to the user's descriptions ---- */

static int assign_type(struct file_lock *fl, long type)
{
	switch (type) {
	case F_RDLCK:
	case F_WRLCK:
	case F_UNLCK:
		fl->fl_type = (unsigned char)type;
		return 0;
	default:
		return -EINVAL;
	}
}

static int flock64_to_posix_lock(struct file *filp, struct file_lock *fl, const struct flock64 *l)
{
	loff_t base;

	switch (l->l_whence) {
	case SEEK_SET:
		base = 0;
		break;
	case SEEK_CUR:
		base = filp->f_pos;
		break;
	case SEEK_END:
		base = i_size_read(file_inode(filp));
		break;
	default:
		return -EINVAL;
	}
	if (l->l_start > OFFSET_MAX - base)
		return -EOVERFLOW;
	fl->fl_start = base + l->l_start;
	if (fl->fl_start < 0)
		return -EINVAL;
	if (l->l_len > 0) {
		if (l->l_len - 1 > OFFSET_MAX - fl->fl_start)
			return -EOVERFLOW;
		fl->fl_end = fl->fl_start + l->l_len - 1;
	} else if (l->l_len < 0) {
		if (fl->fl_start + l->l_len < 0)
			return -EINVAL;
		fl->fl_end = fl->fl_start - 1;
		fl->fl_start += l->l_len;
	} else {
		fl->fl_end = OFFSET_MAX;
	}
	fl->fl_owner = current->files;
	fl->fl_pid = (unsigned int)current->tgid;
	fl->fl_file = filp;
	fl->fl_flags = FL_POSIX;
	fl->fl_ops = nullptr;
	fl->fl_lmops = nullptr;
	return assign_type(fl, l->l_type);
}

static void flock_widen(struct flock64 *wide, const struct flock *narrow)
{
	wide->l_type = narrow->l_type;
	wide->l_whence = narrow->l_whence;
	wide->l_start = narrow->l_start;
	wide->l_len = narrow->l_len;
	wide->l_pid = narrow->l_pid;
}

/* The conflicting lock in fl, told back; narrow: it must fit the 32-bit description. */
static int posix_lock_to_flock64(struct file_lock *fl, struct flock64 *l, bool narrow)
{
	if (narrow && (fl->fl_start > 0x7FFFFFFF || (fl->fl_end != OFFSET_MAX && fl->fl_end > 0x7FFFFFFF)))
		return -EOVERFLOW;
	l->l_pid = locks_translate_pid(fl, task_active_pid_ns(current));
	l->l_start = fl->fl_start;
	l->l_len = fl->fl_end == OFFSET_MAX ? 0 : fl->fl_end - fl->fl_start + 1;
	l->l_whence = SEEK_SET;
	l->l_type = fl->fl_type;
	return 0;
}

static int do_getlk(struct file *filp, unsigned int cmd, struct flock64 *l, bool narrow)
{
	struct file_lock *fl = locks_alloc_lock();
	int error;

	if (!fl)
		return -ENOMEM;
	auto free = nv::scope_exit([&] { locks_free_lock(fl); });
	if (l->l_type != F_RDLCK && l->l_type != F_WRLCK)
		return -EINVAL;
	error = flock64_to_posix_lock(filp, fl, l);
	if (error)
		return error;
	if (cmd == F_OFD_GETLK) {
		if (l->l_pid != 0)
			return -EINVAL;
		fl->fl_flags |= FL_OFDLCK;
		fl->fl_owner = filp;
	}
	error = vfs_test_lock(filp, fl);
	if (error)
		return error;
	l->l_type = fl->fl_type;
	if (fl->fl_type != F_UNLCK)
		error = posix_lock_to_flock64(fl, l, narrow);
	return error;
}

static int do_lock_file_wait(struct file *filp, unsigned int cmd, struct file_lock *fl)
{
	int error = security_file_lock(filp, fl->fl_type);

	if (error)
		return error;
	return locks_wait(fl, [&] { return vfs_lock_file(filp, cmd, fl, nullptr); });
}

static int check_fmode_for_setlk(struct file_lock *fl)
{
	switch (fl->fl_type) {
	case F_RDLCK:
		return fl->fl_file->f_mode & FM_READ ? 0 : -EBADF;
	case F_WRLCK:
		return fl->fl_file->f_mode & FM_WRITE ? 0 : -EBADF;
	}
	return 0;
}

static int do_setlk(unsigned int fd, struct file *filp, unsigned int cmd, struct flock64 *l)
{
	struct file_lock *fl = locks_alloc_lock();
	struct inode *inode = file_inode(filp);
	int error;

	if (!fl)
		return -ENOLCK;
	auto free = nv::scope_exit([&] { locks_free_lock(fl); });
	if (mandatory_lock(inode) && atomic_read(&filp->f_mapping->i_mmap_writable) > 0)
		return -EAGAIN;
	error = flock64_to_posix_lock(filp, fl, l);
	if (error)
		return error;
	error = check_fmode_for_setlk(fl);
	if (error)
		return error;
	switch (cmd) {
	case F_OFD_SETLK:
	case F_OFD_SETLKW:
		if (l->l_pid != 0)
			return -EINVAL;
		fl->fl_flags |= FL_OFDLCK;
		fl->fl_owner = filp;
		if (cmd == F_OFD_SETLKW)
			fl->fl_flags |= FL_SLEEP;
		cmd = cmd == F_OFD_SETLKW ? F_SETLKW64 : F_SETLK64;
		break;
	case F_SETLKW:
	case F_SETLKW64:
		fl->fl_flags |= FL_SLEEP;
		break;
	}
	error = do_lock_file_wait(filp, cmd, fl);

	/*
	 * A close of fd while the lock was taken found no lock to drop: when the
	 * descriptor no longer names this file, the lock is undone.
	 */
	if (!error && fl->fl_type != F_UNLCK && !(fl->fl_flags & FL_OFDLCK)) {
		struct files_struct *files = current->files;
		struct file *f;

		spin_lock(&files->file_lock);
		f = __fcheck_files(files, fd);
		spin_unlock(&files->file_lock);
		if (f != filp) {
			fl->fl_type = F_UNLCK;
			error = do_lock_file_wait(filp, cmd, fl);
			WARN_ON_ONCE(error);
			error = -EBADF;
		}
	}
	return error;
}

extern "C" {

int fcntl_getlk(struct file *filp, unsigned int cmd, struct flock *flock)
{
	struct flock64 wide;
	int error;

	flock_widen(&wide, flock);
	error = do_getlk(filp, cmd, &wide, true);
	if (!error) {
		flock->l_type = wide.l_type;
		flock->l_whence = wide.l_whence;
		flock->l_start = (long)wide.l_start;
		flock->l_len = (long)wide.l_len;
		flock->l_pid = wide.l_pid;
	}
	return error;
}

int fcntl_getlk64(struct file *filp, unsigned int cmd, struct flock64 *flock)
{
	return do_getlk(filp, cmd, flock, false);
}

int fcntl_setlk(unsigned int fd, struct file *filp, unsigned int cmd, struct flock *flock)
{
	struct flock64 wide;

	flock_widen(&wide, flock);
	return do_setlk(fd, filp, cmd, &wide);
}

int fcntl_setlk64(unsigned int fd, struct file *filp, unsigned int cmd, struct flock64 *flock)
{
	return do_setlk(fd, filp, cmd, flock);
}

/* Every close of a descriptor drops the closing process's locks on the file. */
void locks_remove_posix(struct file *filp, fl_owner_t owner)
{
	struct file_lock_context *ctx = locks_inode_context(file_inode(filp));
	struct file_lock lock;

	if (!ctx || !locks_list_peek(&ctx->flc_posix))
		return;
	locks_init_lock(&lock);
	lock.fl_type = F_UNLCK;
	lock.fl_flags = FL_POSIX | FL_CLOSE;
	lock.fl_start = 0;
	lock.fl_end = OFFSET_MAX;
	lock.fl_owner = owner;
	lock.fl_pid = (unsigned int)current->tgid;
	lock.fl_file = filp;
	vfs_lock_file(filp, F_SETLK, &lock, nullptr);
	if (lock.fl_ops && lock.fl_ops->fl_release_private)
		lock.fl_ops->fl_release_private(&lock);
}
EXPORT_SYMBOL(locks_remove_posix);

/* ---- Mandatory locking ---- */

int locks_mandatory_locked(struct file *file)
{
	struct file_lock_context *ctx = locks_inode_context(file_inode(file));
	fl_owner_t owner = current->files;
	struct file_lock *fl;

	if (!ctx || !locks_list_peek(&ctx->flc_posix))
		return 0;
	nv::guard<spinlock_t> g(&ctx->flc_lock);
	list_for_each_entry(fl, &ctx->flc_posix, fl_list) {
		if (fl->fl_owner != owner && fl->fl_owner != file)
			return -EAGAIN;
	}
	return 0;
}

int locks_mandatory_area(struct inode *inode, struct file *filp, loff_t start, loff_t end,
			 unsigned char type)
{
	struct file_lock fl;
	bool sleep = filp && !(filp->f_flags & O_NONBLOCK);
	int error;

	locks_init_lock(&fl);
	fl.fl_pid = (unsigned int)current->tgid;
	fl.fl_file = filp;
	fl.fl_flags = FL_POSIX | FL_ACCESS;
	fl.fl_type = type;
	fl.fl_start = start;
	fl.fl_end = end;
	for (;;) {
		if (filp) {
			/* An OFD lock of this very file never blocks it. */
			fl.fl_owner = filp;
			fl.fl_flags &= ~FL_SLEEP;
			error = posix_lock_inode(inode, &fl, nullptr);
			if (!error)
				break;
		}
		if (sleep)
			fl.fl_flags |= FL_SLEEP;
		fl.fl_owner = current->files;
		error = posix_lock_inode(inode, &fl, nullptr);
		if (error != FILE_LOCK_DEFERRED)
			break;
		error = wait_event_interruptible(fl.fl_wait, !READ_ONCE(fl.fl_next));
		if (!error && mandatory_lock(inode))
			continue;
		locks_delete_block(&fl);
		break;
	}
	return error;
}
EXPORT_SYMBOL(locks_mandatory_area);

} /* extern "C" */
