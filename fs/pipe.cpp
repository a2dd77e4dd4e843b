// SPDX-License-Identifier: GPL-2.0
/*
 * Pipes: the buffer operations of the ring's pages, the pipe lock and wait,
 * allocation and freeing with the per-user slot accounting.
 */
#include <norva/bug.h>
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/log2.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/pipe_fs_i.h>
#include <norva/sched.h>
#include <norva/slab.h>

/* The pipe-size limits; "fs" sysctls. */
unsigned int pipe_max_size = 1048576;
unsigned long pipe_user_pages_soft = PIPE_DEF_BUFFERS * 1024;
unsigned long pipe_user_pages_hard;

extern "C" {

int generic_pipe_buf_confirm(struct pipe_inode_info *pipe, struct pipe_buffer *buf)
{
	return 0;
}

void generic_pipe_buf_release(struct pipe_inode_info *pipe, struct pipe_buffer *buf)
{
	put_page(buf->page);
}

bool generic_pipe_buf_get(struct pipe_inode_info *pipe, struct pipe_buffer *buf)
{
	if (WARN_ONCE(page_count(buf->page) <= 0, "pipe buffer page without references\n"))
		return false;
	get_page(buf->page);
	return true;
}

int generic_pipe_buf_steal(struct pipe_inode_info *pipe, struct pipe_buffer *buf)
{
	if (page_count(buf->page) != 1)
		return 1;
	lock_page(buf->page);
	return 0;
}

} /* extern "C" */

static void anon_pipe_buf_release(struct pipe_inode_info *pipe, struct pipe_buffer *buf)
{
	struct page *page = buf->page;

	/* A page only this slot holds becomes the spare for the next write. */
	if (page_count(page) == 1 && !pipe->tmp_page)
		pipe->tmp_page = page;
	else
		put_page(page);
}

static int anon_pipe_buf_steal(struct pipe_inode_info *pipe, struct pipe_buffer *buf)
{
	if (page_count(buf->page) != 1)
		return 1;
	/* The page is the pipe's own: nobody else can hold its lock. */
	SetPageLocked(buf->page);
	return 0;
}

extern "C" {

const struct pipe_buf_operations anon_pipe_buf_ops = {
	.can_merge = 1,
	.confirm = generic_pipe_buf_confirm,
	.release = anon_pipe_buf_release,
	.steal = anon_pipe_buf_steal,
	.get = generic_pipe_buf_get,
};

const struct pipe_buf_operations anon_pipe_buf_nomerge_ops = {
	.can_merge = 0,
	.confirm = generic_pipe_buf_confirm,
	.release = anon_pipe_buf_release,
	.steal = anon_pipe_buf_steal,
	.get = generic_pipe_buf_get,
};

const struct pipe_buf_operations packet_pipe_buf_ops = {
	.can_merge = 0,
	.confirm = generic_pipe_buf_confirm,
	.release = anon_pipe_buf_release,
	.steal = anon_pipe_buf_steal,
	.get = generic_pipe_buf_get,
};

void pipe_buf_mark_unmergeable(struct pipe_buffer *buf)
{
	if (buf->ops == &anon_pipe_buf_ops)
		buf->ops = &anon_pipe_buf_nomerge_ops;
}

/* Conditional on files, which the analysis cannot follow. */
void pipe_lock(struct pipe_inode_info *pipe) __no_thread_safety_analysis
{
	if (pipe->files)
		mutex_lock(&pipe->mutex);
}

void pipe_unlock(struct pipe_inode_info *pipe) __no_thread_safety_analysis
{
	if (pipe->files)
		mutex_unlock(&pipe->mutex);
}

void pipe_double_lock(struct pipe_inode_info *pipe1, struct pipe_inode_info *pipe2)
{
	BUG_ON(pipe1 == pipe2);
	if (pipe1 < pipe2) {
		pipe_lock(pipe1);
		pipe_lock(pipe2);
	} else {
		pipe_lock(pipe2);
		pipe_lock(pipe1);
	}
}

void pipe_wait(struct pipe_inode_info *pipe)
{
	DEFINE_WAIT(wait);

	prepare_to_wait(&pipe->wait, &wait, ST_SLEEP);
	pipe_unlock(pipe);
	schedule();
	finish_wait(&pipe->wait, &wait);
	pipe_lock(pipe);
}

unsigned long account_pipe_buffers(struct user_struct *user, unsigned long old, unsigned long new_)
{
	return (unsigned long)atomic_long_add_return((long)(new_ - old), &user->pipe_bufs);
}

bool too_many_pipe_buffers_soft(unsigned long user_bufs)
{
	unsigned long soft = READ_ONCE(pipe_user_pages_soft);

	return soft && user_bufs > soft;
}

bool too_many_pipe_buffers_hard(unsigned long user_bufs)
{
	unsigned long hard = READ_ONCE(pipe_user_pages_hard);

	return hard && user_bufs > hard;
}

bool is_unprivileged_user(void)
{
	return !capable(CAP_SYS_RESOURCE) && !capable(CAP_SYS_ADMIN);
}

unsigned int round_pipe_size(unsigned long size)
{
	if (size > (1UL << 31))
		return 0;
	if (size < PAGE_SIZE)
		return PAGE_SIZE;
	return (unsigned int)roundup_pow_of_two(size);
}

struct pipe_inode_info *alloc_pipe_info(void)
{
	unsigned long pipe_bufs = PIPE_DEF_BUFFERS;
	struct user_struct *user = get_uid(current_user());
	unsigned long user_bufs;
	unsigned int max_size = READ_ONCE(pipe_max_size);

	auto *pipe = static_cast<struct pipe_inode_info *>(
		kzalloc(sizeof(struct pipe_inode_info), GFP_KERNEL_ACCOUNT));
	if (!pipe)
		goto out_free_uid;

	if (pipe_bufs * PAGE_SIZE > max_size && !capable(CAP_SYS_RESOURCE))
		pipe_bufs = max_size >> PAGE_SHIFT;

	user_bufs = account_pipe_buffers(user, 0, pipe_bufs);
	if (too_many_pipe_buffers_soft(user_bufs) && is_unprivileged_user()) {
		user_bufs = account_pipe_buffers(user, pipe_bufs, 2);
		pipe_bufs = 2;
	}
	if (too_many_pipe_buffers_hard(user_bufs) && is_unprivileged_user())
		goto out_revert_acct;

	pipe->bufs = static_cast<struct pipe_buffer *>(
		kcalloc(pipe_bufs, sizeof(struct pipe_buffer), GFP_KERNEL_ACCOUNT));
	if (pipe->bufs) {
		init_waitqueue_head(&pipe->wait);
		pipe->r_counter = pipe->w_counter = 1;
		pipe->buffers = (unsigned int)pipe_bufs;
		pipe->user = user;
		mutex_init(&pipe->mutex);
		return pipe;
	}

out_revert_acct:
	(void)account_pipe_buffers(user, pipe_bufs, 0);
	kfree(pipe);
out_free_uid:
	free_uid(user);
	return nullptr;
}

void free_pipe_info(struct pipe_inode_info *pipe)
{
	(void)account_pipe_buffers(pipe->user, pipe->buffers, 0);
	free_uid(pipe->user);
	for (unsigned int i = 0; i < pipe->buffers; i++) {
		struct pipe_buffer *buf = pipe->bufs + i;
		if (buf->ops)
			pipe_buf_release(pipe, buf);
	}
	if (pipe->tmp_page)
		__free_page(pipe->tmp_page);
	kfree(pipe->bufs);
	kfree(pipe);
}

void put_pipe_info(struct inode *inode, struct pipe_inode_info *pipe)
{
	bool kill = false;

	{
		nv::guard<spinlock_t> g(&inode->i_lock);
		if (!--pipe->files) {
			inode->i_pipe = nullptr;
			kill = true;
		}
	}
	if (kill)
		free_pipe_info(pipe);
}

} /* extern "C" */
