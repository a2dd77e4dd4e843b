// SPDX-License-Identifier: GPL-2.0
/*
 * Opening a FIFO (and re-opening a pipe through /proc): the first opener
 * gives the inode its pipe; a reader or a writer alone waits for a partner
 * unless it opened non-blocking.
 */
#include <norva/errno.h>
#include <norva/fcntl.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/pipe_fs_i.h>
#include <norva/sched/signal.h>

#define PIPEFS_MAGIC 0x50495045

static int wait_for_partner(struct pipe_inode_info *pipe, unsigned int *cnt)
{
	unsigned int cur = *cnt;

	while (cur == *cnt) {
		pipe_wait(pipe);
		if (signal_pending(current))
			break;
	}
	return cur == *cnt ? -ERESTARTSYS : 0;
}

static void wake_up_partner(struct pipe_inode_info *pipe)
{
	wake_up_interruptible(&pipe->wait);
}

extern "C" int fifo_open(struct inode *inode, struct file *filp)
{
	bool is_pipe = inode->i_sb->s_magic == PIPEFS_MAGIC;
	struct pipe_inode_info *pipe;
	int ret;

	filp->f_version = 0;

	spin_lock(&inode->i_lock);
	if (inode->i_pipe) {
		pipe = inode->i_pipe;
		pipe->files++;
		spin_unlock(&inode->i_lock);
	} else {
		spin_unlock(&inode->i_lock);
		pipe = alloc_pipe_info();
		if (!pipe)
			return -ENOMEM;
		pipe->files = 1;
		spin_lock(&inode->i_lock);
		if (inode->i_pipe) {
			/* Another opener installed one meanwhile. */
			inode->i_pipe->files++;
			spin_unlock(&inode->i_lock);
			free_pipe_info(pipe);
			pipe = inode->i_pipe;
		} else {
			inode->i_pipe = pipe;
			spin_unlock(&inode->i_lock);
		}
	}
	filp->private_data = pipe;

	mutex_lock(&pipe->mutex);

	filp->f_mode &= (FM_READ | FM_WRITE);

	switch (filp->f_mode) {
	case FM_READ:
		pipe->r_counter++;
		if (pipe->readers++ == 0)
			wake_up_partner(pipe);

		if (!is_pipe && !pipe->writers) {
			if (filp->f_flags & O_NONBLOCK) {
				/* POLLHUP only once a writer has come and gone. */
				filp->f_version = pipe->w_counter;
			} else if (wait_for_partner(pipe, &pipe->w_counter)) {
				goto err_rd;
			}
		}
		break;

	case FM_WRITE:
		ret = -ENXIO;
		if (!is_pipe && (filp->f_flags & O_NONBLOCK) && !pipe->readers)
			goto err;

		pipe->w_counter++;
		if (!pipe->writers++)
			wake_up_partner(pipe);

		if (!is_pipe && !pipe->readers) {
			if (wait_for_partner(pipe, &pipe->r_counter))
				goto err_wr;
		}
		break;

	case FM_READ | FM_WRITE:
		pipe->readers++;
		pipe->writers++;
		pipe->r_counter++;
		pipe->w_counter++;
		if (pipe->readers == 1 || pipe->writers == 1)
			wake_up_partner(pipe);
		break;

	default:
		ret = -EINVAL;
		goto err;
	}

	mutex_unlock(&pipe->mutex);
	return 0;

err_rd:
	if (!--pipe->readers)
		wake_up_partner(pipe);
	ret = -ERESTARTSYS;
	goto err;

err_wr:
	if (!--pipe->writers)
		wake_up_partner(pipe);
	ret = -ERESTARTSYS;

err:
	mutex_unlock(&pipe->mutex);
	put_pipe_info(inode, pipe);
	return ret;
}
