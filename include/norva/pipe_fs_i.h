/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Pipes: a ring of page slots shared by the pipe and FIFO files, splice and
 * tee. Occupied slot k (0 <= k < nrbufs) is bufs[(curbuf + k) & (buffers - 1)].
 * The ring and the counts are under the pipe's mutex (pipe_lock); files and
 * the inode's i_pipe are under the inode's i_lock.
 *
 *   pipe_lock(pipe);
 *   while (!pipe->nrbufs && pipe->writers)
 *           pipe_wait(pipe);
 *   pipe_unlock(pipe);
 */
#ifndef _NORVA_PIPE_FS_I_H
#define _NORVA_PIPE_FS_I_H

#include <norva/compiler.h>
#include <norva/mutex.h>
#include <norva/types.h>
#include <norva/wait.h>

struct page;
struct file;
struct inode;
struct fasync_struct;
struct user_struct;
struct pipe_inode_info;

#define PIPE_DEF_BUFFERS 16

/* pipe_buffer.flags */
#define PIPE_BUF_FLAG_LRU 0x01
#define PIPE_BUF_FLAG_GIFT 0x04
#define PIPE_BUF_FLAG_PACKET 0x08

struct pipe_buffer {
	struct page *page;
	unsigned int offset, len; /* the data within the page */
	const struct pipe_buf_operations *ops; /* null in a free slot */
	unsigned int flags;
	unsigned long private_; /* the owner's ("private": a C++ keyword) */
};

struct pipe_buf_operations {
	/* Whether data may be appended to the buffer's page. */
	int can_merge;
	/* Makes sure the data is present: 0 or a negative error. */
	int (*confirm)(struct pipe_inode_info *pipe, struct pipe_buffer *buf);
	/* Drops the buffer's hold on its page. */
	void (*release)(struct pipe_inode_info *pipe, struct pipe_buffer *buf);
	/* 0: the caller now owns the page, locked; 1: it cannot be taken. */
	int (*steal)(struct pipe_inode_info *pipe, struct pipe_buffer *buf);
	/* Takes one more reference (tee); false when the page's count is not positive. */
	bool (*get)(struct pipe_inode_info *pipe, struct pipe_buffer *buf);
};

struct pipe_inode_info {
	unsigned int nrbufs;    /* occupied slots */
	unsigned int curbuf;    /* first occupied slot */
	unsigned int buffers;   /* ring size, a power of two */
	struct pipe_buffer *bufs;
	struct mutex mutex;
	wait_queue_head_t wait; /* readers, writers, FIFO openers and pollers */
	unsigned int readers;
	unsigned int writers;
	unsigned int files;     /* files on the pipe, under the inode's i_lock */
	unsigned int waiting_writers; /* writers asleep on a full ring */
	unsigned int r_counter; /* read opens ever made */
	unsigned int w_counter; /* write opens ever made */
	struct page *tmp_page;  /* a spare page for the next write */
	struct fasync_struct *fasync_readers;
	struct fasync_struct *fasync_writers;
	struct user_struct *user; /* charged for the slots */
};

/* Tunables under "fs". */
extern unsigned int pipe_max_size;
extern unsigned long pipe_user_pages_soft;
extern unsigned long pipe_user_pages_hard;

__BEGIN_DECLS
/* Fresh pages the pipe iterator fills (splice.cpp); release drops the page. */
extern const struct pipe_buf_operations default_pipe_buf_ops;
/* Page-cache pages linked in by splice; release drops the page reference. */
extern const struct pipe_buf_operations page_cache_pipe_buf_ops;
/* Pages filled by write(2): mergeable, unmergeable once shared, one packet each. */
extern const struct pipe_buf_operations anon_pipe_buf_ops;
extern const struct pipe_buf_operations anon_pipe_buf_nomerge_ops;
extern const struct pipe_buf_operations packet_pipe_buf_ops;
extern const struct file_operations pipefifo_fops;

int generic_pipe_buf_confirm(struct pipe_inode_info *pipe, struct pipe_buffer *buf);
void generic_pipe_buf_release(struct pipe_inode_info *pipe, struct pipe_buffer *buf);
bool generic_pipe_buf_get(struct pipe_inode_info *pipe, struct pipe_buffer *buf);
int generic_pipe_buf_steal(struct pipe_inode_info *pipe, struct pipe_buffer *buf);
/* Makes a copied slot unmergeable, so that the other pipe's writers cannot append to it. */
void pipe_buf_mark_unmergeable(struct pipe_buffer *buf);

/* The pipe's mutex, taken only when files refer to it (splice's private pipes are never locked). */
void pipe_lock(struct pipe_inode_info *pipe);
void pipe_unlock(struct pipe_inode_info *pipe);
/* Locks two different pipes, lower address first. */
void pipe_double_lock(struct pipe_inode_info *pipe1, struct pipe_inode_info *pipe2);
/* Sleeps once on the pipe's queue with the lock dropped; the caller re-tests. */
void pipe_wait(struct pipe_inode_info *pipe);

struct pipe_inode_info *alloc_pipe_info(void);
void free_pipe_info(struct pipe_inode_info *pipe);
/* Drops one file's hold; the last one detaches the pipe from the inode and frees it. */
void put_pipe_info(struct inode *inode, struct pipe_inode_info *pipe);
/* The ring size in bytes for a request: a power of two, at least a page; 0 above 2^31. */
unsigned int round_pipe_size(unsigned long size);
/* Adds (new - old) slots to the user's count; the new total. */
unsigned long account_pipe_buffers(struct user_struct *user, unsigned long old, unsigned long new_);
bool too_many_pipe_buffers_soft(unsigned long user_bufs);
bool too_many_pipe_buffers_hard(unsigned long user_bufs);
bool is_unprivileged_user(void);

/* The pipe behind a pipe or FIFO file, else null. */
struct pipe_inode_info *get_pipe_info(struct file *file);
/* res[0] the read end, res[1] the write end; 0 or a negative error. */
int create_pipe_files(struct file **res, int flags);
int do_pipe_flags(int *fd, int flags);
long pipe_fcntl(struct file *file, unsigned int cmd, unsigned long arg);
int fifo_open(struct inode *inode, struct file *filp);

long sys_pipe(int __user *fildes);
long sys_pipe2(int __user *fildes, int flags);
__END_DECLS

/* Releases a buffer through its operations; the slot's ops are cleared first. */
static inline void pipe_buf_release(struct pipe_inode_info *pipe, struct pipe_buffer *buf)
{
	const struct pipe_buf_operations *ops = buf->ops;
	buf->ops = nullptr;
	ops->release(pipe, buf);
}

/* One more reference on the buffer's page (tee, partial moves); false if it cannot be had. */
static inline bool pipe_buf_get(struct pipe_inode_info *pipe, struct pipe_buffer *buf)
{
	return buf->ops->get(pipe, buf);
}

static inline int pipe_buf_confirm(struct pipe_inode_info *pipe, struct pipe_buffer *buf)
{
	return buf->ops->confirm ? buf->ops->confirm(pipe, buf) : 0;
}

#endif /* _NORVA_PIPE_FS_I_H */
