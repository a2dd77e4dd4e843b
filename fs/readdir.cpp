// SPDX-License-Identifier: GPL-2.0
/*
 * Directory reading: iterate_dir runs a file system's iteration under the
 * directory's lock, and the getdents actors pack each entry into the
 * user's buffer. Each record's d_off is written when the next one is
 * placed (or at the end), so that it always names where reading resumes.
 */
#include <norva/container_of.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/fsnotify.h>
#include <norva/kernel.h>
#include <norva/namei.h>
#include <norva/readdir.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/security.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include <uapi/norva/dirent.h>

extern "C" int iterate_dir(struct file *file, struct dir_context *ctx) __no_thread_safety_analysis
{
	struct inode *inode = file_inode(file);
	bool shared = false;
	int res = -ENOTDIR;

	if (file->f_op->iterate_shared)
		shared = true;
	else if (!file->f_op->iterate)
		goto out;

	res = security_file_permission(file, MASK_READ);
	if (res)
		goto out;
	if (shared)
		res = down_read_killable(&inode->i_rwsem);
	else
		res = down_write_killable(&inode->i_rwsem);
	if (res)
		goto out;

	res = -ENOENT;
	if (!IS_DEADDIR(inode)) {
		ctx->pos = file->f_pos;
		if (shared)
			res = file->f_op->iterate_shared(file, ctx);
		else
			res = file->f_op->iterate(file, ctx);
		file->f_pos = ctx->pos;
		fsnotify_access(file);
		if (!(file->f_flags & O_NOATIME))
			touch_atime(&file->f_path);
	}
	if (shared)
		inode_unlock_shared(inode);
	else
		inode_unlock(inode);
out:
	return res;
}
EXPORT_SYMBOL(iterate_dir);

extern "C" int verify_dirent_name(const char *name, int len)
{
	if (len <= 0 || memchr(name, '/', len))
		return -EIO;
	return 0;
}
EXPORT_SYMBOL(verify_dirent_name);

/* Copies the name and its NUL to user memory at to: 0 or -EFAULT. */
static int put_name(char __user *to, const char *name, int namlen)
{
	const char nul = 0;

	if (copy_to_user(to, name, namlen) || copy_to_user(to + namlen, &nul, 1))
		return -EFAULT;
	return 0;
}

struct getdents_callback {
	struct dir_context ctx;
	struct norva_dirent __user *current_dir;
	struct norva_dirent __user *previous;
	int count;
	int error;
};

static int filldir(struct dir_context *ctx, const char *name, int namlen, loff_t offset, u64 ino,
		   unsigned int d_type)
{
	struct getdents_callback *buf = container_of(ctx, struct getdents_callback, ctx);
	struct norva_dirent __user *dirent;
	int reclen = ALIGN(offsetof(struct norva_dirent, d_name) + namlen + 2, sizeof(long));
	struct {
		unsigned long d_ino;
		unsigned long d_off;
		unsigned short d_reclen;
	} __packed head;
	unsigned char type = (unsigned char)d_type;

	static_assert(sizeof(head) == offsetof(struct norva_dirent, d_name));

	buf->error = verify_dirent_name(name, namlen);
	if (unlikely(buf->error))
		return buf->error;
	buf->error = -EINVAL; /* what the call reports if nothing fits */
	if (reclen > buf->count)
		return -EINVAL;
	if (ino != (unsigned long)ino) {
		buf->error = -EOVERFLOW;
		return -EOVERFLOW;
	}
	dirent = buf->previous;
	if (dirent) {
		unsigned long off = (unsigned long)offset;

		if (signal_pending(current))
			return -EINTR;
		if (copy_to_user(&dirent->d_off, &off, sizeof(off)))
			goto efault;
	}
	dirent = buf->current_dir;
	head.d_ino = (unsigned long)ino;
	head.d_off = 0;
	head.d_reclen = (unsigned short)reclen;
	if (copy_to_user(dirent, &head, sizeof(head)) || put_name(dirent->d_name, name, namlen) ||
	    copy_to_user((char __user *)dirent + reclen - 1, &type, 1))
		goto efault;
	buf->previous = dirent;
	buf->current_dir = (struct norva_dirent __user *)((char __user *)dirent + reclen);
	buf->count -= reclen;
	return 0;
efault:
	buf->error = -EFAULT;
	return -EFAULT;
}

struct getdents_callback64 {
	struct dir_context ctx;
	struct norva_dirent64 __user *current_dir;
	struct norva_dirent64 __user *previous;
	int count;
	int error;
};

static int filldir64(struct dir_context *ctx, const char *name, int namlen, loff_t offset, u64 ino,
		     unsigned int d_type)
{
	struct getdents_callback64 *buf = container_of(ctx, struct getdents_callback64, ctx);
	struct norva_dirent64 __user *dirent;
	int reclen = ALIGN(offsetof(struct norva_dirent64, d_name) + namlen + 1, sizeof(u64));
	struct {
		u64 d_ino;
		s64 d_off;
		unsigned short d_reclen;
		unsigned char d_type;
	} __packed head;

	static_assert(sizeof(head) == offsetof(struct norva_dirent64, d_name));
	buf->error = verify_dirent_name(name, namlen);
	if (unlikely(buf->error))
		return buf->error;
	buf->error = -EINVAL; /* what the call reports if nothing fits */
	if (reclen > buf->count)
		return -EINVAL;
	dirent = buf->previous;
	if (dirent) {
		s64 off = offset;

		if (signal_pending(current))
			return -EINTR;
		if (copy_to_user(&dirent->d_off, &off, sizeof(off)))
			goto efault;
	}
	dirent = buf->current_dir;
	head.d_ino = ino;
	head.d_off = 0;
	head.d_reclen = (unsigned short)reclen;
	head.d_type = (unsigned char)d_type;
	if (copy_to_user(dirent, &head, sizeof(head)) || put_name(dirent->d_name, name, namlen))
		goto efault;
	buf->previous = dirent;
	buf->current_dir = (struct norva_dirent64 __user *)((char __user *)dirent + reclen);
	buf->count -= reclen;
	return 0;
efault:
	buf->error = -EFAULT;
	return -EFAULT;
}

/*
 * The body of both calls: fill the buffer, then store the final position
 * in the last record's d_off. Off is that field's type.
 */
template <typename Callback, typename Off>
static long getdents_common(unsigned int fd, void __user *dirent, unsigned int count, filldir_t actor)
{
	Callback buf = { { actor, 0 }, (decltype(buf.current_dir))dirent, nullptr, (int)count, 0 };
	struct fd f;
	int error;

	if (!access_ok(dirent, count))
		return -EFAULT;
	f = fdget_pos(fd);
	if (!f.file)
		return -EBADF;

	error = iterate_dir(f.file, &buf.ctx);
	if (error >= 0)
		error = buf.error;
	if (buf.previous) {
		Off off = (Off)buf.ctx.pos;

		if (copy_to_user(&buf.previous->d_off, &off, sizeof(off)))
			error = -EFAULT;
		else
			error = count - buf.count;
	}
	fdput_pos(f);
	return error;
}

extern "C" long sys_getdents(unsigned int fd, struct norva_dirent __user *dirent, unsigned int count)
{
	return getdents_common<struct getdents_callback, unsigned long>(fd, dirent, count, filldir);
}

extern "C" long ksys_getdents64(unsigned int fd, struct norva_dirent64 __user *dirent, unsigned int count)
{
	return getdents_common<struct getdents_callback64, s64>(fd, dirent, count, filldir64);
}

extern "C" long sys_getdents64(unsigned int fd, struct norva_dirent64 __user *dirent, unsigned int count)
{
	return ksys_getdents64(fd, dirent, count);
}
