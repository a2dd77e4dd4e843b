// SPDX-License-Identifier: GPL-2.0
/*
 * The splice, tee and vmsplice system calls: a file into a pipe, a pipe
 * into a file, pipe to pipe by moving or sharing slots, and user pages
 * into a pipe (or pipe data out to user memory).
 */
#include <norva/errno.h>
#include <uapi/norva/fcntl.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/signal.h>
#include <norva/slab.h>
#include <norva/splice.h>
#include <norva/uaccess.h>
#include <norva/uio.h>
#include "internal.h"

/* Waits for a free slot; the pipe is locked. */
static int wait_for_space(struct pipe_inode_info *pipe, unsigned int flags)
{
	for (;;) {
		if (unlikely(!pipe->readers)) {
			send_sig(SIGPIPE, current, 0);
			return -EPIPE;
		}
		if (pipe->nrbufs != pipe->buffers)
			return 0;
		if (flags & SPLICE_F_NONBLOCK)
			return -EAGAIN;
		if (signal_pending(current))
			return -ERESTARTSYS;
		pipe->waiting_writers++;
		pipe_wait(pipe);
		pipe->waiting_writers--;
	}
}

static int pipe_to_user(struct pipe_inode_info *pipe, struct pipe_buffer *buf,
			struct splice_desc *sd)
{
	size_t n = copy_page_to_iter(buf->page, buf->offset, sd->len,
				     (struct iov_iter *)sd->u.data);
	return n == sd->len ? (int)n : -EFAULT;
}

/* ---------------------------------------------------------------------- */
/* splice. */

/* Reads an offset record, which only a positioned file may have. */
/* The starting offset: the user's (the file must allow positioned I/O of that kind) or f_pos. */
static int get_offset(loff_t __user *uoff, struct file *file, fmode_t need, loff_t *offset)
{
	if (!uoff) {
		*offset = file->f_pos;
		return 0;
	}
	if (!(file->f_mode & need))
		return -EINVAL;
	if (copy_from_user(offset, uoff, sizeof(loff_t)))
		return -EFAULT;
	return 0;
}

/* Stores the offset reached where it came from; -EFAULT or ret. */
static long put_offset(loff_t __user *uoff, struct file *file, loff_t offset, long ret)
{
	if (!uoff)
		file->f_pos = offset;
	else if (copy_to_user(uoff, &offset, sizeof(loff_t)))
		ret = -EFAULT;
	return ret;
}

static long splice_pipe_to_pipe(struct pipe_inode_info *ipipe, struct pipe_inode_info *opipe,
				size_t len, unsigned int flags);

static long do_splice(struct file *in, loff_t __user *off_in, struct file *out,
		      loff_t __user *off_out, size_t len, unsigned int flags)
{
	struct pipe_inode_info *ipipe;
	struct pipe_inode_info *opipe;
	loff_t offset;
	long ret;

	if (unlikely(!(in->f_mode & FM_READ) || !(out->f_mode & FM_WRITE)))
		return -EBADF;

	ipipe = get_pipe_info(in);
	opipe = get_pipe_info(out);

	if (ipipe && opipe) {
		if (off_in || off_out)
			return -ESPIPE;
		if (ipipe == opipe)
			return -EINVAL;
		return splice_pipe_to_pipe(ipipe, opipe, len, flags);
	}

	if (ipipe) {
		if (off_in)
			return -ESPIPE;
		ret = get_offset(off_out, out, FM_PWRITE, &offset);
		if (ret)
			return ret;
		if (unlikely(out->f_flags & O_APPEND))
			return -EINVAL;
		ret = rw_verify_area(WRITE, out, &offset, len);
		if (unlikely(ret < 0))
			return ret;

		file_start_write(out);
		ret = do_splice_from(ipipe, out, &offset, len, flags);
		file_end_write(out);

		return put_offset(off_out, out, offset, ret);
	}

	if (opipe) {
		if (off_out)
			return -ESPIPE;
		ret = get_offset(off_in, in, FM_PREAD, &offset);
		if (ret)
			return ret;

		pipe_lock(opipe);
		ret = wait_for_space(opipe, flags);
		if (!ret) {
			size_t room = (size_t)(opipe->buffers - opipe->nrbufs) << PAGE_SHIFT;
			ret = do_splice_to(in, &offset, opipe, min(len, room), flags);
		}
		pipe_unlock(opipe);
		if (ret > 0)
			wakeup_pipe_readers(opipe);

		return put_offset(off_in, in, offset, ret);
	}

	return -EINVAL;
}

extern "C" long sys_splice(int fd_in, loff_t __user *off_in, int fd_out, loff_t __user *off_out,
			   size_t len, unsigned int flags)
{
	struct fd in, out;
	long error;

	if (unlikely(!len))
		return 0;
	if (unlikely(flags & ~SPLICE_F_ALL))
		return -EINVAL;

	error = -EBADF;
	in = fdget(fd_in);
	if (in.file) {
		out = fdget(fd_out);
		if (out.file) {
			error = do_splice(in.file, off_in, out.file, off_out, len, flags);
			fdput(out);
		}
		fdput(in);
	}
	return error;
}

/* ---------------------------------------------------------------------- */
/* Between two pipes. */

/* Waits for input in an empty pipe. */
static int ipipe_prep(struct pipe_inode_info *pipe, unsigned int flags)
{
	int ret;

	/* Checked without the lock: a racy test is fine, the locked loop decides. */
	if (pipe->nrbufs)
		return 0;

	ret = 0;
	pipe_lock(pipe);
	while (!pipe->nrbufs) {
		if (signal_pending(current)) {
			ret = -ERESTARTSYS;
			break;
		}
		if (!pipe->writers)
			break;
		if (!pipe->waiting_writers && (flags & SPLICE_F_NONBLOCK)) {
			ret = -EAGAIN;
			break;
		}
		pipe_wait(pipe);
	}
	pipe_unlock(pipe);
	return ret;
}

/* Waits for room in a full pipe. */
static int opipe_prep(struct pipe_inode_info *pipe, unsigned int flags)
{
	int ret;

	if (pipe->nrbufs < pipe->buffers)
		return 0;

	ret = 0;
	pipe_lock(pipe);
	while (pipe->nrbufs >= pipe->buffers) {
		if (!pipe->readers) {
			send_sig(SIGPIPE, current, 0);
			ret = -EPIPE;
			break;
		}
		if (flags & SPLICE_F_NONBLOCK) {
			ret = -EAGAIN;
			break;
		}
		if (signal_pending(current)) {
			ret = -ERESTARTSYS;
			break;
		}
		pipe->waiting_writers++;
		pipe_wait(pipe);
		pipe->waiting_writers--;
	}
	pipe_unlock(pipe);
	return ret;
}

static long splice_pipe_to_pipe(struct pipe_inode_info *ipipe, struct pipe_inode_info *opipe,
				size_t len, unsigned int flags)
{
	struct pipe_buffer *ibuf, *obuf;
	int ret = 0, nbuf;
	bool input_wakeup = false;

retry:
	ret = ipipe_prep(ipipe, flags);
	if (ret)
		return ret;
	ret = opipe_prep(opipe, flags);
	if (ret)
		return ret;

	pipe_double_lock(ipipe, opipe);

	do {
		if (!opipe->readers) {
			send_sig(SIGPIPE, current, 0);
			if (!ret)
				ret = -EPIPE;
			break;
		}

		if (!ipipe->nrbufs && !ipipe->writers)
			break;

		if (!ipipe->nrbufs || opipe->nrbufs >= opipe->buffers) {
			/* Something moved: done; else wait again, unless non-blocking. */
			if (ret)
				break;
			if (flags & SPLICE_F_NONBLOCK) {
				ret = -EAGAIN;
				break;
			}
			pipe_unlock(ipipe);
			pipe_unlock(opipe);
			goto retry;
		}

		ibuf = ipipe->bufs + ipipe->curbuf;
		nbuf = (opipe->curbuf + opipe->nrbufs) & (opipe->buffers - 1);
		obuf = opipe->bufs + nbuf;

		if (len >= ibuf->len) {
			/* The whole slot moves as it is. */
			*obuf = *ibuf;
			ibuf->ops = nullptr;
			opipe->nrbufs++;
			ipipe->curbuf = (ipipe->curbuf + 1) & (ipipe->buffers - 1);
			ipipe->nrbufs--;
			input_wakeup = true;
		} else {
			/* Part of the slot: the page is shared and the copy never appended to. */
			if (!pipe_buf_get(ipipe, ibuf)) {
				if (!ret)
					ret = -EFAULT;
				break;
			}
			*obuf = *ibuf;
			obuf->flags &= ~PIPE_BUF_FLAG_GIFT;
			pipe_buf_mark_unmergeable(obuf);
			obuf->len = len;
			opipe->nrbufs++;
			ibuf->offset += obuf->len;
			ibuf->len -= obuf->len;
		}
		ret += obuf->len;
		len -= obuf->len;
	} while (len);

	pipe_unlock(ipipe);
	pipe_unlock(opipe);

	if (ret > 0)
		wakeup_pipe_readers(opipe);
	if (input_wakeup)
		wakeup_pipe_writers(ipipe);
	return ret;
}

/* ---------------------------------------------------------------------- */
/* tee. */

/* Shares the input's slots with the output without consuming them. */
static int link_pipe(struct pipe_inode_info *ipipe, struct pipe_inode_info *opipe, size_t len,
		     unsigned int flags)
{
	struct pipe_buffer *ibuf, *obuf;
	int ret = 0, i = 0, nbuf;

	pipe_double_lock(ipipe, opipe);

	do {
		if (!opipe->readers) {
			send_sig(SIGPIPE, current, 0);
			if (!ret)
				ret = -EPIPE;
			break;
		}

		if (i >= (int)ipipe->nrbufs || opipe->nrbufs >= opipe->buffers)
			break;

		ibuf = ipipe->bufs + ((ipipe->curbuf + i) & (ipipe->buffers - 1));
		nbuf = (opipe->curbuf + opipe->nrbufs) & (opipe->buffers - 1);

		if (!pipe_buf_get(ipipe, ibuf)) {
			if (!ret)
				ret = -EFAULT;
			break;
		}

		obuf = opipe->bufs + nbuf;
		*obuf = *ibuf;
		obuf->flags &= ~PIPE_BUF_FLAG_GIFT;
		pipe_buf_mark_unmergeable(obuf);
		if (obuf->len > len)
			obuf->len = len;

		opipe->nrbufs++;
		ret += obuf->len;
		len -= obuf->len;
		i++;
	} while (len);

	if (!ret && ipipe->waiting_writers && (flags & SPLICE_F_NONBLOCK))
		ret = -EAGAIN;

	pipe_unlock(ipipe);
	pipe_unlock(opipe);

	if (ret > 0)
		wakeup_pipe_readers(opipe);
	return ret;
}

static long do_tee(struct file *in, struct file *out, size_t len, unsigned int flags)
{
	struct pipe_inode_info *ipipe = get_pipe_info(in);
	struct pipe_inode_info *opipe = get_pipe_info(out);
	int ret = -EINVAL;

	if (ipipe && opipe && ipipe != opipe) {
		ret = ipipe_prep(ipipe, flags);
		if (!ret) {
			ret = opipe_prep(opipe, flags);
			if (!ret)
				ret = link_pipe(ipipe, opipe, len, flags);
		}
	}
	return ret;
}

extern "C" long sys_tee(int fdin, int fdout, size_t len, unsigned int flags)
{
	struct fd in, out;
	int error;

	if (unlikely(flags & ~SPLICE_F_ALL))
		return -EINVAL;
	if (unlikely(!len))
		return 0;

	error = -EBADF;
	in = fdget(fdin);
	if (in.file) {
		if (in.file->f_mode & FM_READ) {
			out = fdget(fdout);
			if (out.file) {
				if (out.file->f_mode & FM_WRITE)
					error = do_tee(in.file, out.file, len, flags);
				fdput(out);
			}
		}
		fdput(in);
	}
	return error;
}

/* ---------------------------------------------------------------------- */
/* vmsplice. */

/* Maps the iterator's user pages into the pipe, at most 16 pinned at a time. */
static ssize_t iter_to_pipe(struct iov_iter *from, struct pipe_inode_info *pipe,
			    unsigned int buf_flag)
{
	struct pipe_buffer buf = {};
	buf.ops = &user_page_pipe_buf_ops;
	buf.flags = buf_flag;
	ssize_t total = 0;
	int ret = 0;
	bool failed = false;

	while (iov_iter_count(from) && !failed) {
		struct page *pages[16];
		ssize_t copied;
		size_t start;
		int n;

		copied = iov_iter_get_pages(from, pages, ~0UL >> 1, 16, &start);
		if (copied <= 0) {
			ret = (int)copied;
			break;
		}

		for (n = 0; copied; n++, start = 0) {
			int size = (int)min_t(size_t, copied, PAGE_SIZE - start);
			if (!failed) {
				buf.page = pages[n];
				buf.offset = start;
				buf.len = size;
				ret = (int)add_to_pipe(pipe, &buf);
				if (unlikely(ret < 0)) {
					failed = true;
				} else {
					iov_iter_advance(from, ret);
					total += ret;
				}
			} else {
				put_page(pages[n]);
			}
			copied -= size;
		}
	}
	return total ? total : ret;
}

static long vmsplice_to_user(struct file *file, struct iov_iter *iter, unsigned int flags)
{
	struct pipe_inode_info *pipe = get_pipe_info(file);
	struct splice_desc sd = {};
	long ret;

	sd.total_len = iov_iter_count(iter);
	sd.flags = flags;
	sd.u.data = iter;

	if (!pipe)
		return -EBADF;
	if (sd.total_len) {
		pipe_lock(pipe);
		ret = __splice_from_pipe(pipe, &sd, pipe_to_user);
		pipe_unlock(pipe);
	} else {
		ret = 0;
	}
	return ret;
}

static long vmsplice_to_pipe(struct file *file, struct iov_iter *iter, unsigned int flags)
{
	struct pipe_inode_info *pipe;
	long ret = 0;
	unsigned int buf_flag = 0;

	if (flags & SPLICE_F_GIFT)
		buf_flag = PIPE_BUF_FLAG_GIFT;

	pipe = get_pipe_info(file);
	if (!pipe)
		return -EBADF;

	pipe_lock(pipe);
	ret = wait_for_space(pipe, flags);
	if (!ret)
		ret = iter_to_pipe(iter, pipe, buf_flag);
	pipe_unlock(pipe);
	if (ret > 0)
		wakeup_pipe_readers(pipe);
	return ret;
}

extern "C" long sys_vmsplice(int fd, const struct iovec __user *uiov, unsigned long nr_segs,
			     unsigned int flags)
{
	struct iovec iovstack[UIO_FASTIOV];
	struct iovec *iov = iovstack;
	struct iov_iter iter;
	struct fd f;
	long error;
	int type;

	f = fdget(fd);
	if (!f.file)
		return -EBADF;
	if (f.file->f_mode & FM_WRITE)
		type = WRITE;
	else if (f.file->f_mode & FM_READ)
		type = READ;
	else {
		fdput(f);
		return -EBADF;
	}

	error = import_iovec(type, uiov, nr_segs, ARRAY_SIZE(iovstack), &iov, &iter);
	if (error < 0)
		goto out_fdput;

	if (flags & ~SPLICE_F_ALL)
		error = -EINVAL;
	else if (!iov_iter_count(&iter))
		error = 0;
	else if (iov_iter_rw(&iter) == WRITE)
		error = vmsplice_to_pipe(f.file, &iter, flags);
	else
		error = vmsplice_to_user(f.file, &iter, flags);

	kfree(iov);
out_fdput:
	fdput(f);
	return error;
}
