// SPDX-License-Identifier: GPL-2.0
/* Sequence buffers and the file system: path names in, seq_file out. */
#include <norva/bug.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/path.h>
#include <norva/seq_buf.h>
#include <norva/seq_file.h>

extern "C" int seq_buf_print_seq(struct seq_file *m, struct seq_buf *s)
{
	return seq_write(m, s->buffer, seq_buf_used(s));
}

extern "C" int seq_buf_path(struct seq_buf *s, const struct path *path, const char *esc)
{
	int res = -1;

	WARN_ON(s->size == 0);
	WARN_ON(s->len > s->size + 1);
	/* The free space; none once the buffer is full or overflowed. */
	if (s->len < s->size) {
		char *buf = s->buffer + s->len;
		size_t size = s->size - s->len;
		char *p = d_path(path, buf, (int)size);
		if (!IS_ERR(p)) {
			/* The path ends the free space; it moves to its start, escaped. */
			char *end = mangle_path(buf, p, esc);
			if (end)
				res = (int)(end - buf);
		}
	}

	if (res < 0) {
		seq_buf_set_overflow(s);
	} else {
		BUG_ON(s->len + res > s->size);
		s->len += res;
	}
	return res;
}
