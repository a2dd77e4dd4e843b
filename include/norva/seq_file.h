/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Sequential files: an owner's iterator (seq_operations) prints one record
 * at a time into the file's text buffer through the output helpers. A
 * helper that cannot place its whole output marks the file overflowed
 * (count == size): the record is then worthless and is retried in a larger
 * buffer by the reader.
 *
 * A file opened with seq_open (or single_open for one record) reads with
 * seq_read, seeks with seq_lseek and releases with the matching release.
 */
#ifndef _NORVA_SEQ_FILE_H
#define _NORVA_SEQ_FILE_H

#include <norva/compiler.h>
#include <norva/mutex.h>
#include <norva/stdarg.h>
#include <norva/types.h>

struct file;
struct seq_file;

struct seq_operations {
	void *(*start)(struct seq_file *m, loff_t *pos);
	void (*stop)(struct seq_file *m, void *v);
	void *(*next)(struct seq_file *m, void *v, loff_t *pos);
	int (*show)(struct seq_file *m, void *v);
};

struct seq_file {
	char *buf;          /* the text buffer */
	size_t size;        /* its size */
	size_t from;        /* first byte not yet copied to the reader */
	size_t count;       /* write position while printing; then bytes left */
	size_t pad_until;   /* column seq_pad fills to */
	loff_t index;       /* number of the next record */
	loff_t read_pos;    /* file position of the buffer state */
	u64 version;        /* iterator's position hint */
	struct mutex lock;  /* serialises reads and seeks */
	const struct seq_operations *op;
	int poll_event;
	const struct file *file;
	void *private_;     /* the owner's state ("private") */
};

/* What a show operation returns to leave its record out. */
#define SEQ_SKIP 1

/* The record that stands for a header line at position 0. */
#define SEQ_START_TOKEN ((void *)1)

static inline bool seq_has_overflowed(struct seq_file *m)
{
	return m->count == m->size;
}

static inline void seq_set_overflow(struct seq_file *m)
{
	m->count = m->size;
}

__BEGIN_DECLS
__printf(2, 3) void seq_printf(struct seq_file *m, const char *fmt, ...);
__printf(2, 0) void seq_vprintf(struct seq_file *m, const char *fmt, va_list args);
void seq_puts(struct seq_file *m, const char *s);
void seq_putc(struct seq_file *m, char c);
/* 0, or -1 (overflow) when the bytes do not fit. */
int seq_write(struct seq_file *m, const void *data, size_t len);
/* Padding: seq_setwidth marks a column, seq_pad fills spaces to it and adds c (unless 0). */
void seq_setwidth(struct seq_file *m, size_t size);
void seq_pad(struct seq_file *m, char c);
/* Numbers after an optional delimiter: decimal right-aligned in width, or hex zero-filled to width. */
void seq_put_decimal_ull_width(struct seq_file *m, const char *delimiter, unsigned long long num,
			       unsigned int width);
void seq_put_decimal_ull(struct seq_file *m, const char *delimiter, unsigned long long num);
void seq_put_decimal_ll(struct seq_file *m, const char *delimiter, long long num);
void seq_put_hex_ll(struct seq_file *m, const char *delimiter, unsigned long long v, unsigned int width);
/* Rows of 16 or 32 bytes in hex_dump_to_buffer's form, each after its prefix, one per line. */
void seq_hex_dump(struct seq_file *m, const char *prefix_str, int prefix_type, int rowsize,
		  int groupsize, const void *buf, size_t len, bool ascii);
struct path;
/* Paths as d_path names them, each character of esc written as \ooo; the length or -1. */
char *mangle_path(char *p, const char *s, const char *esc);
int seq_path(struct seq_file *m, const struct path *path, const char *esc);
int seq_file_path(struct seq_file *m, struct file *file, const char *esc);

struct inode;
struct list_head;
struct hlist_head;
struct hlist_node;

int seq_open(struct file *file, const struct seq_operations *op);
ssize_t seq_read(struct file *file, char __user *buf, size_t size, loff_t *ppos);
loff_t seq_lseek(struct file *file, loff_t offset, int whence);
int seq_release(struct inode *inode, struct file *file);
void *__seq_open_private(struct file *f, const struct seq_operations *ops, int psize);
int seq_open_private(struct file *filp, const struct seq_operations *ops, int psize);
int seq_release_private(struct inode *inode, struct file *file);
void *single_start(struct seq_file *p, loff_t *pos);
void *single_next(struct seq_file *p, void *v, loff_t *pos);
void single_stop(struct seq_file *p, void *v);
int single_open(struct file *file, int (*show)(struct seq_file *, void *), void *data);
int single_open_size(struct file *file, int (*show)(struct seq_file *, void *), void *data,
		     size_t size);
int single_release(struct inode *inode, struct file *file);
struct list_head *seq_list_start(struct list_head *head, loff_t pos);
struct list_head *seq_list_start_head(struct list_head *head, loff_t pos);
struct list_head *seq_list_next(void *v, struct list_head *head, loff_t *ppos);
struct hlist_node *seq_hlist_start(struct hlist_head *head, loff_t pos);
struct hlist_node *seq_hlist_start_head(struct hlist_head *head, loff_t pos);
struct hlist_node *seq_hlist_next(void *v, struct hlist_head *head, loff_t *ppos);
/* The same over chains that change under RCU; the caller holds the read lock from start to stop. */
struct hlist_node *seq_hlist_start_rcu(struct hlist_head *head, loff_t pos);
struct hlist_node *seq_hlist_start_head_rcu(struct hlist_head *head, loff_t pos);
struct hlist_node *seq_hlist_next_rcu(void *v, struct hlist_head *head, loff_t *ppos);
void seq_file_init(void);

/* Escaped strings and names below a root or a file system (seq_path_root.cpp). */
struct dentry;
void seq_escape(struct seq_file *m, const char *s, const char *esc);
int seq_dentry(struct seq_file *m, struct dentry *dentry, const char *esc);
/* 0, SEQ_SKIP when the path is not below root, or a negative error. */
int seq_path_root(struct seq_file *m, const struct path *path, const struct path *root,
		  const char *esc);
__END_DECLS

#endif /* _NORVA_SEQ_FILE_H */
