// SPDX-License-Identifier: GPL-2.0
/*
 * Reading, writing and seeking: the read and write system-call families,
 * the checks every transfer passes, the adapters from plain buffers to a
 * file's iterator operations, the per-task I/O counters, and the stock
 * seek operations.
 */
#include <asm/uaccess.h>
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/kernel.h>
#include <norva/namei.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/task_io_accounting.h>
#include <norva/uio.h>
#include "../lib/user_string.h"
#include "internal.h"

extern "C" ssize_t rw_copy_check_uvector(int type, const struct iovec __user *uvector,
					 unsigned long nr_segs, unsigned long fast_segs,
					 struct iovec *fast_pointer, struct iovec **ret_pointer)
{
	struct iovec *iov = fast_pointer;
	ssize_t ret = 0;

	if (nr_segs == 0)
		goto out;
	if (nr_segs > UIO_MAXIOV) {
		ret = -EINVAL;
		goto out;
	}
	if (nr_segs > fast_segs) {
		struct iovec *p =
			(struct iovec *)kmalloc_array(nr_segs, sizeof(struct iovec), GFP_KERNEL);
		if (!p) {
			ret = -ENOMEM;
			goto out;
		}
		iov = p;
	}
	if (copy_from_user(iov, uvector, nr_segs * sizeof(*uvector))) {
		ret = -EFAULT;
		goto out;
	}
	for (unsigned long seg = 0; seg < nr_segs; seg++) {
		void __user *buf = iov[seg].iov_base;
		ssize_t len = (ssize_t)iov[seg].iov_len;

		if (len < 0) {
			ret = -EINVAL;
			goto out;
		}
		if (type >= 0 && unlikely((size_t)len > user_bytes_below_limit(buf))) {
			ret = -EFAULT;
			goto out;
		}
		/* The segment that crosses the cap ends exactly there. */
		if ((size_t)len > MAX_RW_COUNT - ret) {
			len = MAX_RW_COUNT - ret;
			iov[seg].iov_len = len;
		}
		ret += len;
	}
out:
	*ret_pointer = iov;
	return ret;
}

/* ---------------------------------------------------------------------- */
/* Transfers and seeks. */

static inline loff_t file_pos_read(struct file *file)
{
	return file->f_mode & FM_STREAM ? 0 : file->f_pos;
}

static inline void file_pos_write(struct file *file, loff_t pos)
{
	if ((file->f_mode & FM_STREAM) == 0)
		file->f_pos = pos;
}

/* The address limit of the current thread; KERNEL_DS admits every address. */
typedef unsigned long mm_segment_t;

static inline mm_segment_t get_fs(void) { return current_thread_info()->addr_limit; }
static inline void set_fs(mm_segment_t fs) { current_thread_info()->addr_limit = fs; }

static inline bool user_range_ok(const void __user *buf, size_t count)
{
	return access_ok(buf, count);
}

/* Synchronous requests never come back queued. */
#define EIOCBQUEUED 529

extern "C" {

int iocb_flags(struct file *file)
{
	int res = 0;

	if (file->f_flags & O_APPEND)
		res |= KI_APPEND;
	if (file->f_flags & O_DIRECT)
		res |= KI_DIRECT;
	if ((file->f_flags & O_DSYNC) || IS_SYNC(file->f_mapping->host))
		res |= KI_DSYNC;
	if (file->f_flags & __O_SYNC)
		res |= KI_SYNC;
	return res;
}

void init_sync_kiocb(struct kiocb *kiocb, struct file *filp)
{
	enum rw_hint hint = filp->f_write_hint;

	if (hint == WRITE_LIFE_NOT_SET)
		hint = (enum rw_hint)file_inode(filp)->i_write_hint;
	memset(kiocb, 0, sizeof(*kiocb));
	kiocb->ki_filp = filp;
	kiocb->ki_flags = iocb_flags(filp);
	kiocb->ki_hint = (unsigned int)hint > 0xFFFF ? 0 : (u16)hint;
}

int kiocb_set_rw_flags(struct kiocb *ki, rwf_t flags)
{
	if (unlikely(flags & ~RWF_SUPPORTED))
		return -EOPNOTSUPP;
	if (flags & RWF_NOWAIT) {
		if (!(ki->ki_filp->f_mode & FM_NOWAIT))
			return -EOPNOTSUPP;
		ki->ki_flags |= KI_NOWAIT;
	}
	if (flags & RWF_HIPRI)
		ki->ki_flags |= KI_HIPRI;
	if (flags & RWF_DSYNC)
		ki->ki_flags |= KI_DSYNC;
	if (flags & RWF_SYNC)
		ki->ki_flags |= (KI_DSYNC | KI_SYNC);
	if (flags & RWF_APPEND)
		ki->ki_flags |= KI_APPEND;
	return 0;
}

int rw_verify_area(int read_write, struct file *file, const loff_t *ppos, size_t count)
{
	loff_t pos;

	if (unlikely((ssize_t)count < 0))
		return -EINVAL;

	/* ppos may be null: a stream without a position. */
	if (ppos) {
		pos = *ppos;
		if (unlikely(pos < 0)) {
			if (!(file->f_mode & FM_UNSIGNED_OFFSET))
				return -EINVAL;
			if (count >= (u64)-pos)
				return -EOVERFLOW;
		} else if (unlikely((loff_t)((u64)pos + count) < 0)) {
			if (!(file->f_mode & FM_UNSIGNED_OFFSET))
				return -EINVAL;
		}
	}
	/* No record locks exist yet, so mandatory locking never applies. */
	return security_file_permission(file, read_write == READ ? MASK_READ : MASK_WRITE);
}

} /* extern "C" */

static ssize_t new_sync_read(struct file *filp, char __user *buf, size_t len, loff_t *ppos)
{
	struct iovec iov = { .iov_base = buf, .iov_len = len };
	struct kiocb kiocb;
	struct iov_iter iter;
	ssize_t ret;

	init_sync_kiocb(&kiocb, filp);
	kiocb.ki_pos = *ppos;
	iov_iter_init(&iter, READ, &iov, 1, len);

	ret = filp->f_op->read_iter(&kiocb, &iter);
	BUG_ON(ret == -EIOCBQUEUED);
	*ppos = kiocb.ki_pos;
	return ret;
}

static ssize_t new_sync_write(struct file *filp, const char __user *buf, size_t len, loff_t *ppos)
{
	struct iovec iov = { .iov_base = (void __user *)buf, .iov_len = len };
	struct kiocb kiocb;
	struct iov_iter iter;
	ssize_t ret;

	init_sync_kiocb(&kiocb, filp);
	kiocb.ki_pos = *ppos;
	iov_iter_init(&iter, WRITE, &iov, 1, len);

	ret = filp->f_op->write_iter(&kiocb, &iter);
	BUG_ON(ret == -EIOCBQUEUED);
	if (ret > 0)
		*ppos = kiocb.ki_pos;
	return ret;
}

extern "C" {

ssize_t __vfs_read(struct file *file, char __user *buf, size_t count, loff_t *pos)
{
	if (file->f_op->read)
		return file->f_op->read(file, buf, count, pos);
	if (file->f_op->read_iter)
		return new_sync_read(file, buf, count, pos);
	return -EINVAL;
}

ssize_t __vfs_write(struct file *file, const char __user *p, size_t count, loff_t *pos)
{
	if (file->f_op->write)
		return file->f_op->write(file, p, count, pos);
	if (file->f_op->write_iter)
		return new_sync_write(file, p, count, pos);
	return -EINVAL;
}

vfs_readf_t vfs_readf(struct file *file)
{
	const struct file_operations *fops = file->f_op;

	if (fops->read)
		return fops->read;
	if (fops->read_iter)
		return new_sync_read;
	return (vfs_readf_t)ERR_PTR(-ENOSYS);
}

vfs_writef_t vfs_writef(struct file *file)
{
	const struct file_operations *fops = file->f_op;

	if (fops->write)
		return fops->write;
	if (fops->write_iter)
		return new_sync_write;
	return (vfs_writef_t)ERR_PTR(-ENOSYS);
}

ssize_t vfs_read(struct file *file, char __user *buf, size_t count, loff_t *pos)
{
	ssize_t ret;

	if (!(file->f_mode & FM_READ))
		return -EBADF;
	if (!(file->f_mode & FM_CAN_READ))
		return -EINVAL;
	if (unlikely(!user_range_ok(buf, count)))
		return -EFAULT;

	ret = rw_verify_area(READ, file, pos, count);
	if (ret)
		return ret;
	if (count > RW_COUNT_LIMIT)
		count = RW_COUNT_LIMIT;
	ret = __vfs_read(file, buf, count, pos);
	if (ret > 0)
		add_rchar(current, ret);
	inc_syscr(current);
	return ret;
}

ssize_t vfs_write(struct file *file, const char __user *buf, size_t count, loff_t *pos)
{
	ssize_t ret;

	if (!(file->f_mode & FM_WRITE))
		return -EBADF;
	if (!(file->f_mode & FM_CAN_WRITE))
		return -EINVAL;
	if (unlikely(!user_range_ok(buf, count)))
		return -EFAULT;

	ret = rw_verify_area(WRITE, file, pos, count);
	if (ret)
		return ret;
	if (count > RW_COUNT_LIMIT)
		count = RW_COUNT_LIMIT;
	file_start_write(file);
	ret = __vfs_write(file, buf, count, pos);
	if (ret > 0)
		add_wchar(current, ret);
	inc_syscw(current);
	file_end_write(file);
	return ret;
}

ssize_t kernel_read(struct file *file, void *buf, size_t count, loff_t *pos)
{
	mm_segment_t old_fs = get_fs();
	ssize_t result;

	set_fs(KERNEL_DS);
	result = vfs_read(file, (char __user *)buf, count, pos);
	set_fs(old_fs);
	return result;
}
EXPORT_SYMBOL(kernel_read);

ssize_t kernel_write(struct file *file, const void *buf, size_t count, loff_t *pos)
{
	mm_segment_t old_fs = get_fs();
	ssize_t res;

	set_fs(KERNEL_DS);
	res = vfs_write(file, (const char __user *)buf, count, pos);
	set_fs(old_fs);
	return res;
}
EXPORT_SYMBOL(kernel_write);

ssize_t __kernel_write(struct file *file, const void *buf, size_t count, loff_t *pos)
{
	mm_segment_t old_fs;
	ssize_t ret;

	if (!(file->f_mode & FM_CAN_WRITE))
		return -EINVAL;

	old_fs = get_fs();
	set_fs(KERNEL_DS);
	if (count > RW_COUNT_LIMIT)
		count = RW_COUNT_LIMIT;
	ret = __vfs_write(file, (const char __user *)buf, count, pos);
	set_fs(old_fs);
	if (ret > 0)
		add_wchar(current, ret);
	inc_syscw(current);
	return ret;
}
EXPORT_SYMBOL(__kernel_write);

ssize_t ksys_read(unsigned int fd, char __user *buf, size_t count)
{
	struct fd f = fdget_pos((int)fd);
	ssize_t ret = -EBADF;

	if (f.file) {
		loff_t pos = file_pos_read(f.file);

		ret = vfs_read(f.file, buf, count, &pos);
		if (ret >= 0)
			file_pos_write(f.file, pos);
		fdput_pos(f);
	}
	return ret;
}

long sys_read(unsigned int fd, char __user *buf, size_t count)
{
	return ksys_read(fd, buf, count);
}

ssize_t ksys_write(unsigned int fd, const char __user *buf, size_t count)
{
	struct fd f = fdget_pos((int)fd);
	ssize_t ret = -EBADF;

	if (f.file) {
		loff_t pos = file_pos_read(f.file);

		ret = vfs_write(f.file, buf, count, &pos);
		if (ret >= 0)
			file_pos_write(f.file, pos);
		fdput_pos(f);
	}
	return ret;
}

long sys_write(unsigned int fd, const char __user *buf, size_t count)
{
	return ksys_write(fd, buf, count);
}

ssize_t ksys_pread64(unsigned int fd, char __user *buf, size_t count, loff_t pos)
{
	struct fd f;
	ssize_t ret = -EBADF;

	if (pos < 0)
		return -EINVAL;
	f = fdget(fd);
	if (f.file) {
		ret = -ESPIPE;
		if (f.file->f_mode & FM_PREAD)
			ret = vfs_read(f.file, buf, count, &pos);
		fdput(f);
	}
	return ret;
}

long sys_pread64(unsigned int fd, char __user *buf, size_t count, loff_t pos)
{
	return ksys_pread64(fd, buf, count, pos);
}

ssize_t ksys_pwrite64(unsigned int fd, const char __user *buf, size_t count, loff_t pos)
{
	struct fd f;
	ssize_t ret = -EBADF;

	if (pos < 0)
		return -EINVAL;
	f = fdget(fd);
	if (f.file) {
		ret = -ESPIPE;
		if (f.file->f_mode & FM_PWRITE)
			ret = vfs_write(f.file, buf, count, &pos);
		fdput(f);
	}
	return ret;
}

long sys_pwrite64(unsigned int fd, const char __user *buf, size_t count, loff_t pos)
{
	return ksys_pwrite64(fd, buf, count, pos);
}

} /* extern "C" */

static ssize_t do_iter_readv_writev(struct file *filp, struct iov_iter *iter, loff_t *ppos,
				    int type, rwf_t flags)
{
	struct kiocb kiocb;
	ssize_t ret;

	init_sync_kiocb(&kiocb, filp);
	ret = kiocb_set_rw_flags(&kiocb, flags);
	if (ret)
		return ret;
	kiocb.ki_pos = *ppos;

	if (type == READ)
		ret = filp->f_op->read_iter(&kiocb, iter);
	else
		ret = filp->f_op->write_iter(&kiocb, iter);
	BUG_ON(ret == -EIOCBQUEUED);
	*ppos = kiocb.ki_pos;
	return ret;
}

/* Segment by segment through the plain operations; a short transfer ends it. */
static ssize_t do_loop_readv_writev(struct file *filp, struct iov_iter *iter, loff_t *ppos,
				    int type, rwf_t flags)
{
	ssize_t ret = 0;

	if (flags & ~RWF_HIPRI)
		return -EOPNOTSUPP;

	while (iov_iter_count(iter)) {
		struct iovec iovec = { iter->iov->iov_base, iter->iov->iov_len };
		ssize_t nr;

		if (iovec.iov_len == iter->iov_offset) {
			/* An empty (or used up) segment: on to the next one. */
			iter->iov++;
			iter->nr_segs--;
			iter->iov_offset = 0;
			continue;
		}
		iovec.iov_base = (char __user *)iovec.iov_base + iter->iov_offset;
		iovec.iov_len = min(iov_iter_count(iter), iovec.iov_len - iter->iov_offset);
		if (type == READ)
			nr = filp->f_op->read(filp, (char __user *)iovec.iov_base, iovec.iov_len, ppos);
		else
			nr = filp->f_op->write(filp, (const char __user *)iovec.iov_base, iovec.iov_len,
					       ppos);
		if (nr < 0) {
			if (!ret)
				ret = nr;
			break;
		}
		ret += nr;
		if ((size_t)nr != iovec.iov_len)
			break;
		iov_iter_advance(iter, (size_t)nr);
	}
	return ret;
}

/* The checked vector transfer; the callers count it. */
static ssize_t do_iter_rw(int type, struct file *file, struct iov_iter *iter, loff_t *pos,
			  rwf_t flags)
{
	fmode_t need = type == READ ? FM_READ : FM_WRITE;
	fmode_t can = type == READ ? FM_CAN_READ : FM_CAN_WRITE;
	bool has_iter = type == READ ? file->f_op->read_iter : file->f_op->write_iter;
	size_t tot_len;
	ssize_t ret = 0;

	if (!(file->f_mode & need))
		return -EBADF;
	if (!(file->f_mode & can))
		return -EINVAL;

	tot_len = iov_iter_count(iter);
	if (!tot_len)
		return 0;
	ret = rw_verify_area(type, file, pos, tot_len);
	if (ret < 0)
		return ret;

	if (has_iter)
		return do_iter_readv_writev(file, iter, pos, type, flags);
	return do_loop_readv_writev(file, iter, pos, type, flags);
}

extern "C" {

ssize_t vfs_iter_read(struct file *file, struct iov_iter *iter, loff_t *ppos, rwf_t flags)
{
	if (!file->f_op->read_iter)
		return -EINVAL;
	return do_iter_rw(READ, file, iter, ppos, flags);
}
EXPORT_SYMBOL(vfs_iter_read);

ssize_t vfs_iter_write(struct file *file, struct iov_iter *iter, loff_t *ppos, rwf_t flags)
{
	if (!file->f_op->write_iter)
		return -EINVAL;
	return do_iter_rw(WRITE, file, iter, ppos, flags);
}
EXPORT_SYMBOL(vfs_iter_write);

} /* extern "C" */

static ssize_t vfs_rwv(int type, struct file *file, const struct iovec __user *vec,
		       unsigned long vlen, loff_t *pos, rwf_t flags)
{
	struct iovec iovstack[UIO_FASTIOV];
	struct iovec *iov = iovstack;
	struct iov_iter iter;
	ssize_t ret;

	ret = import_iovec(type, vec, vlen, ARRAY_SIZE(iovstack), &iov, &iter);
	if (ret >= 0) {
		if (type == WRITE)
			file_start_write(file);
		ret = do_iter_rw(type, file, &iter, pos, flags);
		if (type == WRITE)
			file_end_write(file);
		kfree(iov);
	}
	return ret;
}

extern "C" {

ssize_t vfs_readv(struct file *file, const struct iovec __user *vec, unsigned long vlen,
		  loff_t *pos, rwf_t flags)
{
	return vfs_rwv(READ, file, vec, vlen, pos, flags);
}

ssize_t vfs_writev(struct file *file, const struct iovec __user *vec, unsigned long vlen,
		   loff_t *pos, rwf_t flags)
{
	return vfs_rwv(WRITE, file, vec, vlen, pos, flags);
}

} /* extern "C" */

/* The vector system calls: the transfer, then the counters, failures included. */
static void account_vec(int type, ssize_t ret)
{
	if (type == READ) {
		if (ret > 0)
			add_rchar(current, ret);
		inc_syscr(current);
	} else {
		if (ret > 0)
			add_wchar(current, ret);
		inc_syscw(current);
	}
}

static ssize_t do_vec(int type, unsigned long fd, const struct iovec __user *vec,
		      unsigned long vlen, rwf_t flags)
{
	struct fd f = fdget_pos((int)fd);
	ssize_t ret = -EBADF;

	if (f.file) {
		loff_t pos = file_pos_read(f.file);

		if (type == READ)
			ret = vfs_readv(f.file, vec, vlen, &pos, flags);
		else
			ret = vfs_writev(f.file, vec, vlen, &pos, flags);
		if (ret >= 0)
			file_pos_write(f.file, pos);
		fdput_pos(f);
	}
	account_vec(type, ret);
	return ret;
}

static inline loff_t pos_from_hilo(unsigned long high, unsigned long low)
{
	return (loff_t)(((u64)high << 32) | low);
}

static ssize_t do_pvec(int type, unsigned long fd, const struct iovec __user *vec,
		       unsigned long vlen, loff_t pos, rwf_t flags)
{
	struct fd f;
	ssize_t ret = -EBADF;

	if (pos < 0)
		return -EINVAL;
	f = fdget(fd);
	if (f.file) {
		ret = -ESPIPE;
		if (type == READ && (f.file->f_mode & FM_PREAD))
			ret = vfs_readv(f.file, vec, vlen, &pos, flags);
		else if (type == WRITE && (f.file->f_mode & FM_PWRITE))
			ret = vfs_writev(f.file, vec, vlen, &pos, flags);
		fdput(f);
	}
	account_vec(type, ret);
	return ret;
}

extern "C" {

long sys_readv(unsigned long fd, const struct iovec __user *vec, unsigned long vlen)
{
	return do_vec(READ, fd, vec, vlen, 0);
}

long sys_writev(unsigned long fd, const struct iovec __user *vec, unsigned long vlen)
{
	return do_vec(WRITE, fd, vec, vlen, 0);
}

long sys_preadv(unsigned long fd, const struct iovec __user *vec, unsigned long vlen,
		unsigned long pos_l, unsigned long pos_h)
{
	return do_pvec(READ, fd, vec, vlen, pos_from_hilo(pos_h, pos_l), 0);
}

long sys_pwritev(unsigned long fd, const struct iovec __user *vec, unsigned long vlen,
		 unsigned long pos_l, unsigned long pos_h)
{
	return do_pvec(WRITE, fd, vec, vlen, pos_from_hilo(pos_h, pos_l), 0);
}

long sys_preadv2(unsigned long fd, const struct iovec __user *vec, unsigned long vlen,
		 unsigned long pos_l, unsigned long pos_h, rwf_t flags)
{
	loff_t pos = pos_from_hilo(pos_h, pos_l);

	if (pos == -1)
		return do_vec(READ, fd, vec, vlen, flags);
	return do_pvec(READ, fd, vec, vlen, pos, flags);
}

long sys_pwritev2(unsigned long fd, const struct iovec __user *vec, unsigned long vlen,
		  unsigned long pos_l, unsigned long pos_h, rwf_t flags)
{
	loff_t pos = pos_from_hilo(pos_h, pos_l);

	if (pos == -1)
		return do_vec(WRITE, fd, vec, vlen, flags);
	return do_pvec(WRITE, fd, vec, vlen, pos, flags);
}

/* ---------------------------------------------------------------------- */
/* Seeks. */

loff_t vfs_setpos(struct file *file, loff_t offset, loff_t maxsize)
{
	if (offset < 0 && !(file->f_mode & FM_UNSIGNED_OFFSET))
		return -EINVAL;
	if (offset > maxsize)
		return -EINVAL;
	if (offset != file->f_pos) {
		file->f_pos = offset;
		file->f_version = 0;
	}
	return offset;
}
EXPORT_SYMBOL(vfs_setpos);

loff_t generic_file_llseek_size(struct file *file, loff_t offset, int whence, loff_t maxsize,
				loff_t eof)
{
	switch (whence) {
	case SEEK_END:
		offset += eof;
		break;
	case SEEK_CUR:
		/* A position query takes no lock. */
		if (offset == 0)
			return file->f_pos;
		spin_lock(&file->f_lock);
		offset = vfs_setpos(file, file->f_pos + offset, maxsize);
		spin_unlock(&file->f_lock);
		return offset;
	case SEEK_DATA:
		/* Compared unsigned: a negative offset lies beyond any end. */
		if ((u64)offset >= (u64)eof)
			return -ENXIO;
		break;
	case SEEK_HOLE:
		if ((u64)offset >= (u64)eof)
			return -ENXIO;
		offset = eof;
		break;
	}
	return vfs_setpos(file, offset, maxsize);
}
EXPORT_SYMBOL(generic_file_llseek_size);

loff_t generic_file_llseek(struct file *file, loff_t offset, int whence)
{
	struct inode *inode = file->f_mapping->host;

	return generic_file_llseek_size(file, offset, whence, inode->i_sb->s_maxbytes,
					i_size_read(inode));
}
EXPORT_SYMBOL(generic_file_llseek);

loff_t fixed_size_llseek(struct file *file, loff_t offset, int whence, loff_t size)
{
	switch (whence) {
	case SEEK_SET:
	case SEEK_CUR:
	case SEEK_END:
		return generic_file_llseek_size(file, offset, whence, size, size);
	default:
		return -EINVAL;
	}
}
EXPORT_SYMBOL(fixed_size_llseek);

loff_t no_seek_end_llseek(struct file *file, loff_t offset, int whence)
{
	switch (whence) {
	case SEEK_SET:
	case SEEK_CUR:
		return generic_file_llseek_size(file, offset, whence, MAX_LFS_FILESIZE, 0);
	default:
		return -EINVAL;
	}
}
EXPORT_SYMBOL(no_seek_end_llseek);

loff_t no_seek_end_llseek_size(struct file *file, loff_t offset, int whence, loff_t size)
{
	switch (whence) {
	case SEEK_SET:
	case SEEK_CUR:
		return generic_file_llseek_size(file, offset, whence, size, 0);
	default:
		return -EINVAL;
	}
}
EXPORT_SYMBOL(no_seek_end_llseek_size);

loff_t noop_llseek(struct file *file, loff_t offset, int whence)
{
	return file->f_pos;
}
EXPORT_SYMBOL(noop_llseek);

loff_t no_llseek(struct file *file, loff_t offset, int whence)
{
	return -ESPIPE;
}
EXPORT_SYMBOL(no_llseek);

loff_t default_llseek(struct file *file, loff_t offset, int whence)
{
	struct inode *inode = file_inode(file);
	loff_t retval;

	inode_lock(inode);
	switch (whence) {
	case SEEK_END:
		offset += i_size_read(inode);
		break;
	case SEEK_CUR:
		if (offset == 0) {
			retval = file->f_pos;
			goto out;
		}
		offset += file->f_pos;
		break;
	case SEEK_DATA:
		if (offset >= inode->i_size) {
			retval = -ENXIO;
			goto out;
		}
		break;
	case SEEK_HOLE:
		if (offset >= inode->i_size) {
			retval = -ENXIO;
			goto out;
		}
		offset = inode->i_size;
		break;
	}
	retval = -EINVAL;
	if (offset >= 0 || (file->f_mode & FM_UNSIGNED_OFFSET)) {
		if (offset != file->f_pos) {
			file->f_pos = offset;
			file->f_version = 0;
		}
		retval = offset;
	}
out:
	inode_unlock(inode);
	return retval;
}
EXPORT_SYMBOL(default_llseek);

loff_t vfs_llseek(struct file *file, loff_t offset, int whence)
{
	loff_t (*fn)(struct file *, loff_t, int);

	fn = no_llseek;
	if (file->f_mode & FM_LSEEK) {
		if (file->f_op->llseek)
			fn = file->f_op->llseek;
	}
	return fn(file, offset, whence);
}
EXPORT_SYMBOL(vfs_llseek);

off_t ksys_lseek(unsigned int fd, off_t offset, unsigned int whence)
{
	off_t retval;
	struct fd f = fdget_pos((int)fd);

	if (!f.file)
		return -EBADF;

	retval = -EINVAL;
	if (whence <= SEEK_MAX) {
		struct file *file = f.file;
		loff_t old_pos = file->f_pos;
		u64 old_version = file->f_version;
		loff_t res = vfs_llseek(file, offset, (int)whence);

		retval = (off_t)res;
		if (res != (loff_t)retval) {
			/*
			 * The new position cannot be reported: a failed call
			 * leaves the position where it was.
			 */
			file->f_pos = old_pos;
			file->f_version = old_version;
			retval = -EOVERFLOW;
		}
	}
	fdput_pos(f);
	return retval;
}

long sys_lseek(unsigned int fd, off_t offset, unsigned int whence)
{
	return ksys_lseek(fd, offset, whence);
}

long sys_llseek(unsigned int fd, unsigned long offset_high, unsigned long offset_low,
		loff_t __user *result, unsigned int whence)
{
	int retval;
	struct fd f = fdget_pos((int)fd);
	loff_t offset;

	if (!f.file)
		return -EBADF;

	retval = -EINVAL;
	if (whence > SEEK_MAX)
		goto out_putf;

	offset = vfs_llseek(f.file, pos_from_hilo(offset_high, offset_low), (int)whence);
	retval = (int)offset;
	if (offset >= 0) {
		retval = -EFAULT;
		if (!copy_to_user(result, &offset, sizeof(offset)))
			retval = 0;
	}
out_putf:
	fdput_pos(f);
	return retval;
}

} /* extern "C" */
