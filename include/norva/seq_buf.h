/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Sequence buffers: a caller-owned fixed buffer that text is appended to by
 * several calls in turn. Overflow is sticky and encoded in len: an append
 * that does not fit sets len to size + 1, after which every append fails,
 * so the caller checks once at the end. Appends do not NUL-terminate the
 * contents, except seq_buf_puts.
 */
#ifndef _NORVA_SEQ_BUF_H
#define _NORVA_SEQ_BUF_H

#include <norva/compiler.h>
#include <norva/stdarg.h>
#include <norva/types.h>

struct path;
struct seq_file;

struct seq_buf {
	char *buffer;   /* the storage */
	size_t size;    /* its capacity in bytes */
	size_t len;     /* bytes used; size + 1 once overflowed */
	loff_t readpos; /* how far seq_buf_to_user has copied out */
};

static inline void seq_buf_clear(struct seq_buf *s)
{
	s->len = 0;
	s->readpos = 0;
}

static inline void seq_buf_init(struct seq_buf *s, char *buf, size_t size)
{
	s->buffer = buf;
	s->size = size;
	seq_buf_clear(s);
}

static inline bool seq_buf_has_overflowed(struct seq_buf *s)
{
	return s->len > s->size;
}

static inline void seq_buf_set_overflow(struct seq_buf *s)
{
	s->len = s->size + 1;
}

/* Free bytes; none once full or overflowed. */
static inline size_t seq_buf_buffer_left(struct seq_buf *s)
{
	if (seq_buf_has_overflowed(s))
		return 0;
	return s->size - s->len;
}

/* The used length: min(len, size). */
static inline size_t seq_buf_used(struct seq_buf *s)
{
	return s->len < s->size ? s->len : s->size;
}

/*
 * Every append warns when size is 0 and returns 0, or -1 after marking the
 * buffer overflowed. The printf forms keep one byte free.
 */
__BEGIN_DECLS
__printf(2, 3) int seq_buf_printf(struct seq_buf *s, const char *fmt, ...);
__printf(2, 0) int seq_buf_vprintf(struct seq_buf *s, const char *fmt, va_list args);
/* Appends text rendered from a packed argument buffer (see bstr_printf). */
int seq_buf_bprintf(struct seq_buf *s, const char *fmt, const u32 *binary);
/* Appends str and a NUL that len does not count. */
int seq_buf_puts(struct seq_buf *s, const char *str);
int seq_buf_putc(struct seq_buf *s, unsigned char c);
int seq_buf_putmem(struct seq_buf *s, const void *mem, unsigned int len);
/* Appends mem in chunks of up to 8 bytes, each as a little-endian number and a blank. */
int seq_buf_putmem_hex(struct seq_buf *s, const void *mem, unsigned int len);
/*
 * Copies up to cnt used bytes from readpos to user memory and advances
 * readpos: the count copied, 0 for cnt 0, -EBUSY when all was read, -EFAULT
 * when nothing could be copied.
 */
int seq_buf_to_user(struct seq_buf *s, char __user *ubuf, int cnt);
/* Writes the used part to a seq_file; seq_write's result. */
int seq_buf_print_seq(struct seq_file *m, struct seq_buf *s);
/*
 * Appends a path name with the characters of esc escaped as \ooo: its
 * length, or -1 (and overflowed) when it does not fit.
 */
int seq_buf_path(struct seq_buf *s, const struct path *path, const char *esc);
__END_DECLS

#endif /* _NORVA_SEQ_BUF_H */
