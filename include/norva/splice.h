/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Splicing: moving data between files and pipes by passing page references
 * through a pipe's ring instead of copying through user memory. A fill
 * (splice_to_pipe, add_to_pipe) runs with the pipe locked by the caller; a
 * drain (__splice_from_pipe) hands each buffer to an actor. Direct splice
 * moves file to file through the task's private pipe (sendfile,
 * copy_file_range).
 */
#ifndef _NORVA_SPLICE_H
#define _NORVA_SPLICE_H

#include <norva/compiler.h>
#include <norva/pipe_fs_i.h>
#include <norva/types.h>

struct file;
struct iov_iter;
struct page;

/* Flags of splice, tee and vmsplice. */
#define SPLICE_F_MOVE 0x01     /* a hint to steal pages: accepted, unused */
#define SPLICE_F_NONBLOCK 0x02 /* never wait on the pipes */
#define SPLICE_F_MORE 0x04     /* more data follows */
#define SPLICE_F_GIFT 0x08     /* vmsplice: the pages are given away */
#define SPLICE_F_ALL (SPLICE_F_MOVE | SPLICE_F_NONBLOCK | SPLICE_F_MORE | SPLICE_F_GIFT)

/* The state of one drain of a pipe. */
struct splice_desc {
	size_t total_len;       /* bytes still wanted */
	unsigned int len;       /* bytes of the current buffer for the actor */
	unsigned int flags;
	union {
		void __user *userptr;
		struct file *file;
		void *data;
	} u;
	loff_t pos;             /* the destination's position */
	loff_t *opos;           /* the caller's output position (direct splice) */
	size_t num_spliced;     /* bytes consumed so far */
	bool need_wakeup;       /* a slot was freed in a pipe with files */
};

/* One page of a fill request. */
struct partial_page {
	unsigned int offset;
	unsigned int len;
	unsigned long private_;
};

/* A fill request: pages to put into a pipe. */
struct splice_pipe_desc {
	struct page **pages;
	struct partial_page *partial;
	int nr_pages;              /* pages still to insert */
	unsigned int nr_pages_max; /* capacity of the arrays */
	const struct pipe_buf_operations *ops;
	void (*spd_release)(struct splice_pipe_desc *spd, unsigned int i);
};

typedef int(splice_actor)(struct pipe_inode_info *pipe, struct pipe_buffer *buf,
			  struct splice_desc *sd);
typedef int(splice_direct_actor)(struct pipe_inode_info *pipe, struct splice_desc *sd);

__BEGIN_DECLS
extern const struct pipe_buf_operations user_page_pipe_buf_ops;
extern const struct pipe_buf_operations nosteal_pipe_buf_ops;
int generic_pipe_buf_nosteal(struct pipe_inode_info *pipe, struct pipe_buffer *buf);

/* Fills; the pipe is locked by the caller. Bytes inserted or a negative error. */
ssize_t splice_to_pipe(struct pipe_inode_info *pipe, struct splice_pipe_desc *spd);
ssize_t add_to_pipe(struct pipe_inode_info *pipe, struct pipe_buffer *buf);
int splice_grow_spd(const struct pipe_inode_info *pipe, struct splice_pipe_desc *spd);
void splice_shrink_spd(struct splice_pipe_desc *spd);

/* Drains. */
ssize_t __splice_from_pipe(struct pipe_inode_info *pipe, struct splice_desc *sd,
			   splice_actor *actor);
ssize_t splice_from_pipe(struct pipe_inode_info *pipe, struct file *out, loff_t *ppos,
			 size_t len, unsigned int flags, splice_actor *actor);
/* Waits for data: 1 when buffers are present, 0 at the end, or a negative error. */
int splice_from_pipe_next(struct pipe_inode_info *pipe, struct splice_desc *sd);
int pipe_to_sendpage(struct pipe_inode_info *pipe, struct pipe_buffer *buf, struct splice_desc *sd);

/* The splice_read and splice_write implementations of file providers. */
ssize_t generic_file_splice_read(struct file *in, loff_t *ppos, struct pipe_inode_info *pipe,
				 size_t len, unsigned int flags);
ssize_t default_file_splice_read(struct file *in, loff_t *ppos, struct pipe_inode_info *pipe,
				 size_t len, unsigned int flags);
ssize_t iter_file_splice_write(struct pipe_inode_info *pipe, struct file *out, loff_t *ppos,
			       size_t len, unsigned int flags);
ssize_t generic_splice_sendpage(struct pipe_inode_info *pipe, struct file *out, loff_t *ppos,
				size_t len, unsigned int flags);
ssize_t default_file_splice_write(struct pipe_inode_info *pipe, struct file *out, loff_t *ppos,
				  size_t len, unsigned int flags);

long do_splice_to(struct file *in, loff_t *ppos, struct pipe_inode_info *pipe, size_t len,
		  unsigned int flags);
long do_splice_from(struct pipe_inode_info *pipe, struct file *out, loff_t *ppos, size_t len,
		    unsigned int flags);

/* File to file through the task's private pipe. */
ssize_t splice_direct_to_actor(struct file *in, struct splice_desc *sd,
			       splice_direct_actor *actor);
long do_splice_direct(struct file *in, loff_t *ppos, struct file *out, loff_t *opos, size_t len,
		      unsigned int flags);

/* Wake-ups, issued after the pipe lock is dropped. */
void wakeup_pipe_readers(struct pipe_inode_info *pipe);
void wakeup_pipe_writers(struct pipe_inode_info *pipe);

long sys_splice(int fd_in, loff_t __user *off_in, int fd_out, loff_t __user *off_out, size_t len,
		unsigned int flags);
long sys_tee(int fdin, int fdout, size_t len, unsigned int flags);
long sys_vmsplice(int fd, const struct iovec __user *iov, unsigned long nr_segs,
		  unsigned int flags);
__END_DECLS

#endif /* _NORVA_SPLICE_H */
