// SPDX-License-Identifier: GPL-2.0
/*
 * Resizing a pipe's ring (fcntl F_SETPIPE_SZ / F_GETPIPE_SZ) and the size
 * limits under "fs": pipe-max-size, pipe-user-pages-soft and -hard.
 */
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/fcntl.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/mm.h>
#include <norva/pipe_fs_i.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/sysctl.h>

static long pipe_set_size(struct pipe_inode_info *pipe, unsigned long arg) __requires(pipe->mutex)
{
	unsigned int size = round_pipe_size(arg);
	if (!size)
		return -EINVAL;
	unsigned long nr_pages = size >> PAGE_SHIFT;

	if (nr_pages > pipe->buffers && size > READ_ONCE(pipe_max_size) && !capable(CAP_SYS_RESOURCE))
		return -EPERM;

	unsigned long user_bufs = account_pipe_buffers(pipe->user, pipe->buffers, nr_pages);
	long ret;
	struct pipe_buffer *bufs;

	/* Growing over a per-user limit needs privilege; shrinking never does. */
	if (nr_pages > pipe->buffers &&
	    (too_many_pipe_buffers_hard(user_bufs) || too_many_pipe_buffers_soft(user_bufs)) &&
	    is_unprivileged_user()) {
		ret = -EPERM;
		goto out_revert_acct;
	}
	if (nr_pages < pipe->nrbufs) {
		ret = -EBUSY;
		goto out_revert_acct;
	}
	bufs = static_cast<struct pipe_buffer *>(
		kcalloc(nr_pages, sizeof(struct pipe_buffer), GFP_KERNEL_ACCOUNT | __GFP_NOWARN));
	if (!bufs) {
		ret = -ENOMEM;
		goto out_revert_acct;
	}

	/* The occupied slots in ring order, to the start of the new array. */
	if (pipe->nrbufs) {
		unsigned int head = pipe->buffers - pipe->curbuf;
		if (head > pipe->nrbufs)
			head = pipe->nrbufs;
		unsigned int tail = pipe->nrbufs - head;
		memcpy(bufs, pipe->bufs + pipe->curbuf, head * sizeof(struct pipe_buffer));
		if (tail)
			memcpy(bufs + head, pipe->bufs, tail * sizeof(struct pipe_buffer));
	}
	pipe->curbuf = 0;
	kfree(pipe->bufs);
	pipe->bufs = bufs;
	pipe->buffers = (unsigned int)nr_pages;
	return (long)(nr_pages * PAGE_SIZE);

out_revert_acct:
	(void)account_pipe_buffers(pipe->user, nr_pages, pipe->buffers);
	return ret;
}

extern "C" long pipe_fcntl(struct file *file, unsigned int cmd, unsigned long arg)
{
	struct pipe_inode_info *pipe = get_pipe_info(file);
	if (!pipe)
		return -EBADF;

	nv::guard<struct mutex> g(&pipe->mutex);
	switch (cmd) {
	case F_SETPIPE_SZ:
		return pipe_set_size(pipe, arg);
	case F_GETPIPE_SZ:
		return (long)(pipe->buffers * PAGE_SIZE);
	default:
		return -EINVAL;
	}
}

/* pipe-max-size: a written value is rounded like a ring size; 0 is refused. */
static int proc_dopipe_max_size(struct ctl_table *table, int write, void __user *buffer,
				size_t *lenp, loff_t *ppos)
{
	unsigned int val = READ_ONCE(pipe_max_size);
	struct ctl_table tmp = *table;
	tmp.data = &val;

	int ret = proc_douintvec(&tmp, write, buffer, lenp, ppos);
	if (ret || !write)
		return ret;
	unsigned int size = round_pipe_size(val);
	if (!size || !val)
		return -EINVAL;
	WRITE_ONCE(pipe_max_size, size);
	return 0;
}

static struct ctl_table pipe_table[] = {
	{
		.procname = "pipe-max-size",
		.data = &pipe_max_size,
		.maxlen = sizeof(pipe_max_size),
		.mode = 0644,
		.proc_handler = proc_dopipe_max_size,
	},
	{
		.procname = "pipe-user-pages-hard",
		.data = &pipe_user_pages_hard,
		.maxlen = sizeof(pipe_user_pages_hard),
		.mode = 0644,
		.proc_handler = proc_doulongvec_minmax,
	},
	{
		.procname = "pipe-user-pages-soft",
		.data = &pipe_user_pages_soft,
		.maxlen = sizeof(pipe_user_pages_soft),
		.mode = 0644,
		.proc_handler = proc_doulongvec_minmax,
	},
	{}
};

static int __init pipe_sysctl_init(void)
{
	return register_sysctl("fs", pipe_table) ? 0 : -ENOMEM;
}
fs_initcall(pipe_sysctl_init);
