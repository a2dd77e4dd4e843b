// SPDX-License-Identifier: GPL-2.0
/*
 * The splice machinery: the pipe buffer operations of page-cache, user and
 * splice-owned pages; filling a pipe from pages; draining it through an
 * actor; the generic splice_read and splice_write of file providers; and
 * direct splice, file to file through the task's private pipe.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fcntl.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/highmem.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/signal.h>
#include <norva/slab.h>
#include <norva/splice.h>
#include <norva/thread_info.h>
#include <norva/uio.h>
#include "internal.h"

/* ---------------------------------------------------------------------- */
/* Pipe buffer operations. */

static int page_cache_pipe_buf_confirm(struct pipe_inode_info *pipe, struct pipe_buffer *buf)
{
	struct page *page = buf->page;
	int err;

	if (PageUptodate(page))
		return 0;
	lock_page(page);
	if (!page->mapping)
		err = -ENODATA; /* truncated: the splice ends here, without an error */
	else if (!PageUptodate(page))
		err = -EIO;
	else
		err = 0;
	unlock_page(page);
	return err;
}

/*
 * Takes a page-cache page out of its file for the caller, locked. Pages
 * with private data cannot be released here, and a page someone else also
 * holds (mapped, or referenced beyond the cache and this slot) stays.
 */
static int page_cache_pipe_buf_steal(struct pipe_inode_info *pipe, struct pipe_buffer *buf)
{
	struct page *page = buf->page;

	lock_page(page);
	if (page->mapping) {
		WARN_ON(!PageUptodate(page));
		wait_on_page_writeback(page);
		if (PagePrivate(page) || page_mapped(page) || page_count(page) != 2)
			goto out_unlock;
		delete_from_page_cache(page);
		buf->flags |= PIPE_BUF_FLAG_LRU;
		return 0;
	}
out_unlock:
	unlock_page(page);
	return 1;
}

static void page_cache_pipe_buf_release(struct pipe_inode_info *pipe, struct pipe_buffer *buf)
{
	put_page(buf->page);
	buf->flags &= ~PIPE_BUF_FLAG_LRU;
}

/* Only a gifted page may be taken. */
static int user_page_pipe_buf_steal(struct pipe_inode_info *pipe, struct pipe_buffer *buf)
{
	if (!(buf->flags & PIPE_BUF_FLAG_GIFT))
		return 1;
	buf->flags |= PIPE_BUF_FLAG_LRU;
	return generic_pipe_buf_steal(pipe, buf);
}

extern "C" {

int generic_pipe_buf_nosteal(struct pipe_inode_info *pipe, struct pipe_buffer *buf)
{
	return 1;
}

const struct pipe_buf_operations page_cache_pipe_buf_ops = {
	.can_merge = 0,
	.confirm = page_cache_pipe_buf_confirm,
	.release = page_cache_pipe_buf_release,
	.steal = page_cache_pipe_buf_steal,
	.get = generic_pipe_buf_get,
};

const struct pipe_buf_operations user_page_pipe_buf_ops = {
	.can_merge = 0,
	.confirm = generic_pipe_buf_confirm,
	.release = page_cache_pipe_buf_release,
	.steal = user_page_pipe_buf_steal,
	.get = generic_pipe_buf_get,
};

const struct pipe_buf_operations default_pipe_buf_ops = {
	.can_merge = 0,
	.confirm = generic_pipe_buf_confirm,
	.release = generic_pipe_buf_release,
	.steal = generic_pipe_buf_steal,
	.get = generic_pipe_buf_get,
};

const struct pipe_buf_operations nosteal_pipe_buf_ops = {
	.can_merge = 0,
	.confirm = generic_pipe_buf_confirm,
	.release = generic_pipe_buf_release,
	.steal = generic_pipe_buf_nosteal,
	.get = generic_pipe_buf_get,
};
EXPORT_SYMBOL(nosteal_pipe_buf_ops);

/* ---------------------------------------------------------------------- */
/* Wake-ups. */

void wakeup_pipe_readers(struct pipe_inode_info *pipe)
{
	smp_mb();
	if (waitqueue_active(&pipe->wait))
		wake_up_interruptible(&pipe->wait);
	kill_fasync(&pipe->fasync_readers, SIGIO, POLL_IN);
}

void wakeup_pipe_writers(struct pipe_inode_info *pipe)
{
	smp_mb();
	if (waitqueue_active(&pipe->wait))
		wake_up_interruptible(&pipe->wait);
	kill_fasync(&pipe->fasync_writers, SIGIO, POLL_OUT);
}

/* ---------------------------------------------------------------------- */
/* Filling a pipe. */

ssize_t splice_to_pipe(struct pipe_inode_info *pipe, struct splice_pipe_desc *spd)
{
	unsigned int spd_pages = spd->nr_pages;
	unsigned int page_nr = 0;
	ssize_t ret = 0;

	if (unlikely(!spd_pages))
		return 0;

	if (unlikely(!pipe->readers)) {
		send_sig(SIGPIPE, current, 0);
		ret = -EPIPE;
		goto out;
	}

	while (pipe->nrbufs < pipe->buffers) {
		int newbuf = (pipe->curbuf + pipe->nrbufs) & (pipe->buffers - 1);
		struct pipe_buffer *buf = pipe->bufs + newbuf;

		buf->page = spd->pages[page_nr];
		buf->offset = spd->partial[page_nr].offset;
		buf->len = spd->partial[page_nr].len;
		buf->private_ = spd->partial[page_nr].private_;
		buf->ops = spd->ops;
		buf->flags = 0;

		pipe->nrbufs++;
		page_nr++;
		ret += buf->len;

		if (!--spd->nr_pages)
			break;
	}

	if (!ret)
		ret = -EAGAIN;

out:
	while (page_nr < spd_pages)
		spd->spd_release(spd, page_nr++);
	return ret;
}
EXPORT_SYMBOL_GPL(splice_to_pipe);

ssize_t add_to_pipe(struct pipe_inode_info *pipe, struct pipe_buffer *buf)
{
	ssize_t ret;

	if (unlikely(!pipe->readers)) {
		send_sig(SIGPIPE, current, 0);
		ret = -EPIPE;
	} else if (pipe->nrbufs == pipe->buffers) {
		ret = -EAGAIN;
	} else {
		int newbuf = (pipe->curbuf + pipe->nrbufs) & (pipe->buffers - 1);
		pipe->bufs[newbuf] = *buf;
		pipe->nrbufs++;
		return buf->len;
	}
	buf->ops->release(pipe, buf);
	buf->ops = nullptr;
	return ret;
}
EXPORT_SYMBOL(add_to_pipe);

/* Arrays of more than the default ring are allocated; smaller rings use the caller's. */
int splice_grow_spd(const struct pipe_inode_info *pipe, struct splice_pipe_desc *spd)
{
	unsigned int buffers = READ_ONCE(pipe->buffers);

	spd->nr_pages_max = buffers;
	if (buffers <= PIPE_DEF_BUFFERS)
		return 0;

	spd->pages = (struct page **)kmalloc_array(buffers, sizeof(struct page *), GFP_KERNEL);
	spd->partial = (struct partial_page *)kmalloc_array(buffers, sizeof(struct partial_page),
							    GFP_KERNEL);
	if (spd->pages && spd->partial)
		return 0;

	kfree(spd->pages);
	kfree(spd->partial);
	return -ENOMEM;
}

void splice_shrink_spd(struct splice_pipe_desc *spd)
{
	if (spd->nr_pages_max <= PIPE_DEF_BUFFERS)
		return;
	kfree(spd->pages);
	kfree(spd->partial);
}

/* ---------------------------------------------------------------------- */
/* Draining a pipe. */

/* Feeds the buffers to the actor: 1 to wait for more, 0 at the end, or an error. */
static int splice_from_pipe_feed(struct pipe_inode_info *pipe, struct splice_desc *sd,
				 splice_actor *actor)
{
	int ret;

	while (pipe->nrbufs) {
		struct pipe_buffer *buf = pipe->bufs + pipe->curbuf;

		sd->len = buf->len;
		if (sd->len > sd->total_len)
			sd->len = sd->total_len;

		ret = pipe_buf_confirm(pipe, buf);
		if (unlikely(ret)) {
			if (ret == -ENODATA)
				ret = 0;
			return ret;
		}

		ret = actor(pipe, buf, sd);
		if (ret <= 0)
			return ret;

		buf->offset += ret;
		buf->len -= ret;

		sd->num_spliced += ret;
		sd->len -= ret;
		sd->pos += ret;
		sd->total_len -= ret;

		if (!buf->len) {
			pipe_buf_release(pipe, buf);
			pipe->curbuf = (pipe->curbuf + 1) & (pipe->buffers - 1);
			pipe->nrbufs--;
			if (pipe->files)
				sd->need_wakeup = true;
		}

		if (!sd->total_len)
			return 0;
	}
	return 1;
}

int splice_from_pipe_next(struct pipe_inode_info *pipe, struct splice_desc *sd)
{
	/* A signal ends the wait even while data is there. */
	if (signal_pending(current))
		return -ERESTARTSYS;

	while (!pipe->nrbufs) {
		if (!pipe->writers)
			return 0;
		if (!pipe->waiting_writers && sd->num_spliced)
			return 0;
		if (sd->flags & SPLICE_F_NONBLOCK)
			return -EAGAIN;
		if (signal_pending(current))
			return -ERESTARTSYS;
		if (sd->need_wakeup) {
			wakeup_pipe_writers(pipe);
			sd->need_wakeup = false;
		}
		pipe_wait(pipe);
	}
	return 1;
}

ssize_t __splice_from_pipe(struct pipe_inode_info *pipe, struct splice_desc *sd,
			   splice_actor *actor)
{
	int ret;

	sd->num_spliced = 0;
	sd->need_wakeup = false;
	do {
		cond_resched();
		ret = splice_from_pipe_next(pipe, sd);
		if (ret > 0)
			ret = splice_from_pipe_feed(pipe, sd, actor);
	} while (ret > 0);

	if (sd->need_wakeup)
		wakeup_pipe_writers(pipe);
	return sd->num_spliced ? (ssize_t)sd->num_spliced : ret;
}
EXPORT_SYMBOL(__splice_from_pipe);

ssize_t splice_from_pipe(struct pipe_inode_info *pipe, struct file *out, loff_t *ppos,
			 size_t len, unsigned int flags, splice_actor *actor)
{
	struct splice_desc sd = {};
	ssize_t ret;

	sd.total_len = len;
	sd.flags = flags;
	sd.pos = *ppos;
	sd.u.file = out;

	pipe_lock(pipe);
	ret = __splice_from_pipe(pipe, &sd, actor);
	pipe_unlock(pipe);
	return ret;
}

/* ---------------------------------------------------------------------- */
/* Actors. */

/* Message flags of sendpage: more data follows; more pages of this call follow. */
#define MSG_MORE 0x8000
#define MSG_SENDPAGE_NOTLAST 0x20000

static int write_pipe_buf(struct pipe_inode_info *pipe, struct pipe_buffer *buf,
			  struct splice_desc *sd)
{
	loff_t tmp = sd->pos;
	char *data = (char *)kmap(buf->page);
	int ret = (int)__kernel_write(sd->u.file, data + buf->offset, sd->len, &tmp);

	kunmap(buf->page);
	return ret;
}

int pipe_to_sendpage(struct pipe_inode_info *pipe, struct pipe_buffer *buf, struct splice_desc *sd)
{
	struct file *file = sd->u.file;
	loff_t pos = sd->pos;
	int more;

	if (!likely(file->f_op->sendpage))
		return -EINVAL;

	more = (sd->flags & SPLICE_F_MORE) ? MSG_MORE : 0;
	if (sd->len < sd->total_len && pipe->nrbufs > 1)
		more |= MSG_SENDPAGE_NOTLAST;

	return (int)file->f_op->sendpage(file, buf->page, buf->offset, sd->len, &pos, more);
}

/* ---------------------------------------------------------------------- */
/* splice_read implementations. */

ssize_t generic_file_splice_read(struct file *in, loff_t *ppos, struct pipe_inode_info *pipe,
				 size_t len, unsigned int flags)
{
	struct iov_iter to;
	struct kiocb kiocb;
	int idx;
	ssize_t ret;

	iov_iter_pipe(&to, ITER_PIPE, pipe, len);
	idx = to.idx;
	init_sync_kiocb(&kiocb, in);
	kiocb.ki_pos = *ppos;
	ret = in->f_op->read_iter(&kiocb, &to);
	if (ret > 0) {
		*ppos = kiocb.ki_pos;
		if (!(in->f_flags & O_NOATIME))
			touch_atime(&in->f_path);
	} else if (ret < 0) {
		/* Back to the first slot: whatever was placed is freed. */
		to.idx = idx;
		to.iov_offset = 0;
		iov_iter_advance(&to, 0);
		/* Callers read EAGAIN as "nothing could be put into the pipe". */
		if (ret == -EFAULT)
			ret = -EAGAIN;
	}
	return ret;
}
EXPORT_SYMBOL(generic_file_splice_read);

ssize_t default_file_splice_read(struct file *in, loff_t *ppos, struct pipe_inode_info *pipe,
				 size_t len, unsigned int flags)
{
	struct kvec iov_stack[PIPE_DEF_BUFFERS];
	struct kvec *vec = iov_stack;
	struct iov_iter to;
	struct page **pages;
	unsigned int nr_pages;
	size_t offset, base, copied = 0;
	ssize_t res;
	int i;

	if (pipe->nrbufs == pipe->buffers)
		return -EAGAIN;

	offset = *ppos & ~PAGE_MASK;

	iov_iter_pipe(&to, ITER_PIPE, pipe, len + offset);

	res = iov_iter_get_pages_alloc(&to, &pages, len + offset, &base);
	if (res <= 0)
		return -ENOMEM;

	nr_pages = DIV_ROUND_UP(res + base, PAGE_SIZE);

	if (nr_pages > PIPE_DEF_BUFFERS) {
		vec = (struct kvec *)kmalloc_array(nr_pages, sizeof(struct kvec), GFP_KERNEL);
		if (unlikely(!vec)) {
			res = -ENOMEM;
			goto out;
		}
	}

	/* The first slot starts at the position's offset within its page. */
	pipe->bufs[to.idx].offset = offset;
	pipe->bufs[to.idx].len -= offset;

	for (i = 0; i < (int)nr_pages; i++) {
		size_t this_len = min_t(size_t, len, PAGE_SIZE - offset);
		vec[i].iov_base = (char *)page_address(pages[i]) + offset;
		vec[i].iov_len = this_len;
		len -= this_len;
		offset = 0;
	}

	{
		unsigned long old_limit = current_thread_info()->addr_limit;
		current_thread_info()->addr_limit = KERNEL_DS;
		res = vfs_readv(in, (const struct iovec __user *)vec, nr_pages, ppos, 0);
		current_thread_info()->addr_limit = old_limit;
	}
	if (res > 0)
		copied = res;

	if (vec != iov_stack)
		kfree(vec);
out:
	for (i = 0; i < (int)nr_pages; i++)
		put_page(pages[i]);
	kfree(pages);
	/* Trims the pipe to exactly the data read. */
	iov_iter_advance(&to, copied);
	return res;
}

/* ---------------------------------------------------------------------- */
/* splice_write implementations. */

ssize_t default_file_splice_write(struct pipe_inode_info *pipe, struct file *out, loff_t *ppos,
				  size_t len, unsigned int flags)
{
	ssize_t ret = splice_from_pipe(pipe, out, ppos, len, flags, write_pipe_buf);

	if (ret > 0)
		*ppos += ret;
	return ret;
}

ssize_t generic_splice_sendpage(struct pipe_inode_info *pipe, struct file *out, loff_t *ppos,
				size_t len, unsigned int flags)
{
	return splice_from_pipe(pipe, out, ppos, len, flags, pipe_to_sendpage);
}
EXPORT_SYMBOL(generic_splice_sendpage);

ssize_t iter_file_splice_write(struct pipe_inode_info *pipe, struct file *out, loff_t *ppos,
			       size_t len, unsigned int flags)
{
	struct splice_desc sd = {};
	unsigned int nbufs = pipe->buffers;
	struct bio_vec *array;
	ssize_t ret;

	sd.total_len = len;
	sd.flags = flags;
	sd.pos = *ppos;
	sd.u.file = out;

	array = (struct bio_vec *)kcalloc(nbufs, sizeof(struct bio_vec), GFP_KERNEL);
	if (unlikely(!array))
		return -ENOMEM;

	pipe_lock(pipe);

	while (sd.total_len) {
		struct iov_iter from;
		size_t left;
		int n, idx;

		ret = splice_from_pipe_next(pipe, &sd);
		if (ret <= 0)
			break;

		if (unlikely(nbufs < pipe->buffers)) {
			kfree(array);
			nbufs = pipe->buffers;
			array = (struct bio_vec *)kcalloc(nbufs, sizeof(struct bio_vec), GFP_KERNEL);
			if (!array) {
				ret = -ENOMEM;
				break;
			}
		}

		/* Gather the occupied slots, at most total_len bytes. */
		left = sd.total_len;
		for (n = 0, idx = pipe->curbuf; left && n < (int)pipe->nrbufs; n++, idx++) {
			struct pipe_buffer *buf = pipe->bufs + idx;
			size_t this_len = buf->len;

			if (this_len > left)
				this_len = left;
			if (idx == (int)pipe->buffers - 1)
				idx = -1;

			ret = pipe_buf_confirm(pipe, buf);
			if (unlikely(ret)) {
				if (ret == -ENODATA)
					ret = 0;
				goto done;
			}

			array[n].bv_page = buf->page;
			array[n].bv_len = this_len;
			array[n].bv_offset = buf->offset;
			left -= this_len;
		}

		iov_iter_bvec(&from, ITER_BVEC | WRITE, array, n, sd.total_len - left);
		ret = vfs_iter_write(out, &from, &sd.pos, 0);
		if (ret <= 0)
			break;

		sd.num_spliced += ret;
		sd.total_len -= ret;
		*ppos = sd.pos;

		/* Release the slots written completely; trim the partly written one. */
		while (ret) {
			struct pipe_buffer *buf = pipe->bufs + pipe->curbuf;
			if ((size_t)ret >= buf->len) {
				ret -= buf->len;
				buf->len = 0;
				pipe_buf_release(pipe, buf);
				pipe->curbuf = (pipe->curbuf + 1) & (pipe->buffers - 1);
				pipe->nrbufs--;
				if (pipe->files)
					sd.need_wakeup = true;
			} else {
				buf->offset += ret;
				buf->len -= ret;
				ret = 0;
			}
		}
	}
done:
	kfree(array);
	if (sd.need_wakeup)
		wakeup_pipe_writers(pipe);
	pipe_unlock(pipe);

	if (sd.num_spliced)
		ret = sd.num_spliced;
	return ret;
}
EXPORT_SYMBOL(iter_file_splice_write);

/* ---------------------------------------------------------------------- */
/* Between a file and a pipe. */

long do_splice_from(struct pipe_inode_info *pipe, struct file *out, loff_t *ppos, size_t len,
		    unsigned int flags)
{
	if (out->f_op->splice_write)
		return out->f_op->splice_write(pipe, out, ppos, len, flags);
	return default_file_splice_write(pipe, out, ppos, len, flags);
}
EXPORT_SYMBOL(do_splice_from);

long do_splice_to(struct file *in, loff_t *ppos, struct pipe_inode_info *pipe, size_t len,
		  unsigned int flags)
{
	int ret;

	if (unlikely(!(in->f_mode & FM_READ)))
		return -EBADF;

	ret = rw_verify_area(READ, in, ppos, len);
	if (unlikely(ret < 0))
		return ret;

	if (unlikely(len > MAX_RW_COUNT))
		len = MAX_RW_COUNT;

	if (in->f_op->splice_read)
		return in->f_op->splice_read(in, ppos, pipe, len, flags);
	return default_file_splice_read(in, ppos, pipe, len, flags);
}

/* ---------------------------------------------------------------------- */
/* Direct splice: file to file through the task's private pipe. */

ssize_t splice_direct_to_actor(struct file *in, struct splice_desc *sd,
			       splice_direct_actor *actor)
{
	struct pipe_inode_info *pipe;
	long ret, bytes;
	umode_t i_mode;
	size_t len;
	int i, flags, more;

	i_mode = file_inode(in)->i_mode;
	if (unlikely(!S_ISREG(i_mode) && !S_ISBLK(i_mode)))
		return -EINVAL;

	pipe = current->splice_pipe;
	if (unlikely(!pipe)) {
		pipe = alloc_pipe_info();
		if (!pipe)
			return -ENOMEM;
		/* One reader, no files: never locked, freed when the task exits. */
		pipe->readers = 1;
		current->splice_pipe = pipe;
	}

	ret = 0;
	bytes = 0;
	len = sd->total_len;
	flags = sd->flags;

	/* The private pipe must always be drained. */
	sd->flags &= ~SPLICE_F_NONBLOCK;
	more = sd->flags & SPLICE_F_MORE;

	WARN_ON_ONCE(pipe->nrbufs != 0);

	while (len) {
		size_t read_len;
		loff_t pos = sd->pos, prev_pos = pos;

		read_len = min_t(size_t, len, (pipe->buffers - pipe->nrbufs) << PAGE_SHIFT);
		ret = do_splice_to(in, &pos, pipe, read_len, flags);
		if (unlikely(ret <= 0))
			goto out_release;

		read_len = ret;
		sd->total_len = read_len;

		/* More follows when this round read less than is left. */
		if (read_len < len)
			sd->flags |= SPLICE_F_MORE;
		else if (!more)
			sd->flags &= ~SPLICE_F_MORE;

		ret = actor(pipe, sd);
		if (unlikely(ret <= 0)) {
			sd->pos = prev_pos;
			goto out_release;
		}

		bytes += ret;
		len -= ret;
		sd->pos = pos;

		if ((size_t)ret < read_len) {
			sd->pos = prev_pos + ret;
			goto out_release;
		}
	}

done:
	pipe->nrbufs = pipe->curbuf = 0;
	if (!(in->f_flags & O_NOATIME))
		touch_atime(&in->f_path);
	return bytes;

out_release:
	/* An early end: every occupied slot of the private pipe goes. */
	for (i = 0; i < (int)pipe->buffers; i++) {
		struct pipe_buffer *buf = pipe->bufs + i;
		if (buf->ops)
			pipe_buf_release(pipe, buf);
	}
	if (!bytes)
		bytes = ret;
	goto done;
}
EXPORT_SYMBOL(splice_direct_to_actor);

static int direct_splice_actor(struct pipe_inode_info *pipe, struct splice_desc *sd)
{
	struct file *file = sd->u.file;

	return (int)do_splice_from(pipe, file, sd->opos, sd->total_len, sd->flags);
}

long do_splice_direct(struct file *in, loff_t *ppos, struct file *out, loff_t *opos, size_t len,
		      unsigned int flags)
{
	struct splice_desc sd = {};
	long ret;

	sd.len = len;
	sd.total_len = len;
	sd.flags = flags;
	sd.pos = *ppos;
	sd.u.file = out;
	sd.opos = opos;

	if (unlikely(!(out->f_mode & FM_WRITE)))
		return -EBADF;
	if (unlikely(out->f_flags & O_APPEND))
		return -EINVAL;

	ret = rw_verify_area(WRITE, out, opos, len);
	if (unlikely(ret < 0))
		return ret;

	ret = splice_direct_to_actor(in, &sd, direct_splice_actor);
	if (ret > 0)
		*ppos = sd.pos;
	return ret;
}
EXPORT_SYMBOL(do_splice_direct);

} /* extern "C" */
