// SPDX-License-Identifier: GPL-2.0
/*
 * Reading and writing pipes and FIFOs, their poll, ioctl, asynchronous
 * notification and release: the file operations of every pipe file.
 *
 * A write of at most a page lands in one slot (merged whole into the last
 * page or in one fresh page), so it is never interleaved with another
 * writer's data. Wake-ups wait until the writer must sleep or is done.
 */
#include <norva/errno.h>
#include <norva/fcntl.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/highmem.h>
#include <norva/mm.h>
#include <norva/pipe_fs_i.h>
#include <norva/poll.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/signal.h>
#include <norva/uaccess.h>
#include <norva/uio.h>
#include <uapi/norva/ioctls.h>

#define PIPE_WAKE_READ (EPOLLIN | EPOLLRDNORM)
#define PIPE_WAKE_WRITE (EPOLLOUT | EPOLLWRNORM)

static void pipe_wake_readers(struct pipe_inode_info *pipe)
{
	__wake_up_sync_key(&pipe->wait, ST_SLEEP, 1, (void *)(unsigned long)PIPE_WAKE_READ);
	kill_fasync(&pipe->fasync_readers, SIGIO, POLL_IN);
}

static void pipe_wake_writers(struct pipe_inode_info *pipe)
{
	__wake_up_sync_key(&pipe->wait, ST_SLEEP, 1, (void *)(unsigned long)PIPE_WAKE_WRITE);
	kill_fasync(&pipe->fasync_writers, SIGIO, POLL_OUT);
}

static ssize_t pipe_read(struct kiocb *iocb, struct iov_iter *to)
{
	size_t total_len = iov_iter_count(to);
	struct file *filp = iocb->ki_filp;
	auto *pipe = static_cast<struct pipe_inode_info *>(filp->private_data);
	bool do_wakeup = false;
	ssize_t ret = 0;

	if (!total_len)
		return 0;

	mutex_lock(&pipe->mutex);
	for (;;) {
		unsigned int bufs = pipe->nrbufs;
		if (bufs) {
			unsigned int curbuf = pipe->curbuf;
			struct pipe_buffer *buf = pipe->bufs + curbuf;
			size_t chars = buf->len;

			if (chars > total_len)
				chars = total_len;
			int error = pipe_buf_confirm(pipe, buf);
			if (error) {
				if (!ret)
					ret = error;
				break;
			}
			size_t written = copy_page_to_iter(buf->page, buf->offset, chars, to);
			if (written < chars) {
				if (!ret)
					ret = -EFAULT;
				break;
			}
			ret += (ssize_t)chars;
			buf->offset += (unsigned int)chars;
			buf->len -= (unsigned int)chars;

			/* A packet is consumed whole, whatever room is left. */
			if (buf->flags & PIPE_BUF_FLAG_PACKET) {
				total_len = chars;
				buf->len = 0;
			}
			if (!buf->len) {
				pipe_buf_release(pipe, buf);
				pipe->curbuf = (curbuf + 1) & (pipe->buffers - 1);
				pipe->nrbufs = --bufs;
				do_wakeup = true;
			}
			total_len -= chars;
			if (!total_len)
				break;
			if (bufs)
				continue;
		}
		if (!pipe->writers)
			break;
		/* While a writer waits inside a write, more data is about to come. */
		if (!pipe->waiting_writers) {
			if (ret)
				break;
			if (filp->f_flags & O_NONBLOCK) {
				ret = -EAGAIN;
				break;
			}
		}
		if (signal_pending(current)) {
			if (!ret)
				ret = -ERESTARTSYS;
			break;
		}
		if (do_wakeup)
			pipe_wake_writers(pipe);
		pipe_wait(pipe);
	}
	mutex_unlock(&pipe->mutex);

	if (do_wakeup)
		pipe_wake_writers(pipe);
	if (ret > 0 && !(filp->f_flags & O_NOATIME))
		touch_atime(&filp->f_path);
	return ret;
}

static inline bool is_packetized(struct file *file)
{
	return (file->f_flags & O_DIRECT) != 0;
}

static ssize_t pipe_write(struct kiocb *iocb, struct iov_iter *from)
{
	struct file *filp = iocb->ki_filp;
	auto *pipe = static_cast<struct pipe_inode_info *>(filp->private_data);
	size_t total_len = iov_iter_count(from);
	bool do_wakeup = false;
	ssize_t ret = 0;

	if (!total_len)
		return 0;

	mutex_lock(&pipe->mutex);

	if (!pipe->readers) {
		send_sig(SIGPIPE, current, 0);
		ret = -EPIPE;
		goto out;
	}

	/* The odd bytes first, appended to the last page when they fit. */
	{
		size_t chars = total_len & (PAGE_SIZE - 1);
		if (pipe->nrbufs && chars) {
			unsigned int lastbuf = (pipe->curbuf + pipe->nrbufs - 1) & (pipe->buffers - 1);
			struct pipe_buffer *buf = pipe->bufs + lastbuf;
			size_t offset = buf->offset + buf->len;

			if (buf->ops->can_merge && offset + chars <= PAGE_SIZE) {
				int error = pipe_buf_confirm(pipe, buf);
				if (error) {
					ret = error;
					goto out_unlocked;
				}
				ret = (ssize_t)copy_page_from_iter(buf->page, offset, chars, from);
				if (ret < (ssize_t)chars) {
					ret = -EFAULT;
					goto out_unlocked;
				}
				do_wakeup = true;
				buf->len += (unsigned int)ret;
				if (!iov_iter_count(from))
					goto out;
			}
		}
	}

	for (;;) {
		if (!pipe->readers) {
			send_sig(SIGPIPE, current, 0);
			if (!ret)
				ret = -EPIPE;
			break;
		}
		unsigned int bufs = pipe->nrbufs;
		if (bufs < pipe->buffers) {
			unsigned int newbuf = (pipe->curbuf + bufs) & (pipe->buffers - 1);
			struct pipe_buffer *buf = pipe->bufs + newbuf;
			struct page *page = pipe->tmp_page;

			if (!page) {
				page = alloc_page(GFP_HIGHUSER | __GFP_ACCOUNT);
				if (!page) {
					if (!ret)
						ret = -ENOMEM;
					break;
				}
				pipe->tmp_page = page;
			}
			/* From here readers are woken even if the copy faults. */
			do_wakeup = true;
			size_t copied = copy_page_from_iter(page, 0, PAGE_SIZE, from);
			if (copied != PAGE_SIZE && iov_iter_count(from)) {
				/* A fault: the partial page stays the spare, unpublished. */
				if (!ret)
					ret = -EFAULT;
				break;
			}
			ret += (ssize_t)copied;

			buf->page = page;
			buf->ops = &anon_pipe_buf_ops;
			buf->offset = 0;
			buf->len = (unsigned int)copied;
			buf->flags = 0;
			if (is_packetized(filp)) {
				buf->ops = &packet_pipe_buf_ops;
				buf->flags = PIPE_BUF_FLAG_PACKET;
			}
			pipe->nrbufs = ++bufs;
			pipe->tmp_page = nullptr;

			if (!iov_iter_count(from))
				break;
		}
		if (bufs < pipe->buffers)
			continue;
		if (filp->f_flags & O_NONBLOCK) {
			if (!ret)
				ret = -EAGAIN;
			break;
		}
		if (signal_pending(current)) {
			if (!ret)
				ret = -ERESTARTSYS;
			break;
		}
		if (do_wakeup) {
			pipe_wake_readers(pipe);
			do_wakeup = false;
		}
		pipe->waiting_writers++;
		pipe_wait(pipe);
		pipe->waiting_writers--;
	}
out:
	mutex_unlock(&pipe->mutex);
	if (do_wakeup)
		pipe_wake_readers(pipe);
	if (ret > 0 && sb_start_write_trylock(file_inode(filp)->i_sb)) {
		int err = file_update_time(filp);
		if (err)
			ret = err;
		sb_end_write(file_inode(filp)->i_sb);
	}
	return ret;

out_unlocked:
	mutex_unlock(&pipe->mutex);
	return ret;
}

static long pipe_ioctl(struct file *filp, unsigned int cmd, unsigned long arg)
{
	auto *pipe = static_cast<struct pipe_inode_info *>(filp->private_data);

	if (cmd != FIONREAD)
		return -ENOIOCTLCMD;

	int count = 0;
	{
		nv::guard<struct mutex> g(&pipe->mutex);
		unsigned int buf = pipe->curbuf;
		for (unsigned int nrbufs = pipe->nrbufs; nrbufs; nrbufs--) {
			count += (int)pipe->bufs[buf].len;
			buf = (buf + 1) & (pipe->buffers - 1);
		}
	}
	return copy_to_user((void __user *)arg, &count, sizeof(count)) ? -EFAULT : 0;
}

/* A snapshot without the lock: the poller re-asks after every wake-up. */
static __poll_t pipe_poll(struct file *filp, poll_table *wait)
{
	auto *pipe = static_cast<struct pipe_inode_info *>(filp->private_data);
	__poll_t mask = 0;

	poll_wait(filp, &pipe->wait, wait);

	unsigned int nrbufs = READ_ONCE(pipe->nrbufs);
	if (filp->f_mode & FM_READ) {
		if (nrbufs > 0)
			mask |= EPOLLIN | EPOLLRDNORM;
		if (!READ_ONCE(pipe->writers) && filp->f_version != READ_ONCE(pipe->w_counter))
			mask |= EPOLLHUP;
	}
	if (filp->f_mode & FM_WRITE) {
		if (nrbufs < READ_ONCE(pipe->buffers))
			mask |= EPOLLOUT | EPOLLWRNORM;
		if (!READ_ONCE(pipe->readers))
			mask |= EPOLLERR;
	}
	return mask;
}

static int pipe_release(struct inode *inode, struct file *file)
{
	auto *pipe = static_cast<struct pipe_inode_info *>(file->private_data);

	mutex_lock(&pipe->mutex);
	if (file->f_mode & FM_READ)
		pipe->readers--;
	if (file->f_mode & FM_WRITE)
		pipe->writers--;
	if (pipe->readers || pipe->writers) {
		__wake_up_sync_key(&pipe->wait, ST_SLEEP, 1,
				   (void *)(unsigned long)(EPOLLIN | EPOLLOUT | EPOLLRDNORM |
							   EPOLLWRNORM | EPOLLERR | EPOLLHUP));
		kill_fasync(&pipe->fasync_readers, SIGIO, POLL_IN);
		kill_fasync(&pipe->fasync_writers, SIGIO, POLL_OUT);
	}
	mutex_unlock(&pipe->mutex);

	put_pipe_info(inode, pipe);
	return 0;
}

static int pipe_fasync(int fd, struct file *filp, int on)
{
	auto *pipe = static_cast<struct pipe_inode_info *>(filp->private_data);
	int retval = 0;

	nv::guard<struct mutex> g(&pipe->mutex);
	if (filp->f_mode & FM_READ)
		retval = fasync_helper(fd, filp, on, &pipe->fasync_readers);
	if (retval >= 0 && (filp->f_mode & FM_WRITE)) {
		retval = fasync_helper(fd, filp, on, &pipe->fasync_writers);
		if (retval < 0 && (filp->f_mode & FM_READ))
			(void)fasync_helper(-1, filp, 0, &pipe->fasync_readers);
	}
	return retval;
}

extern "C" {

const struct file_operations pipefifo_fops = {
	.llseek = no_llseek,
	.read_iter = pipe_read,
	.write_iter = pipe_write,
	.poll = pipe_poll,
	.unlocked_ioctl = pipe_ioctl,
	.open = fifo_open,
	.release = pipe_release,
	.fasync = pipe_fasync,
};

struct pipe_inode_info *get_pipe_info(struct file *file)
{
	return file->f_op == &pipefifo_fops ? static_cast<struct pipe_inode_info *>(file->private_data)
					    : nullptr;
}

} /* extern "C" */
