// SPDX-License-Identifier: GPL-2.0
/* Paths in sequential files, with the characters a format cannot carry escaped. */
#include <norva/err.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/path.h>
#include <norva/seq_file.h>
#include <norva/string.h>

extern "C" {

/*
 * Moves the text at s down to p (p <= s, in one buffer), replacing every
 * character of esc by a backslash and three octal digits; the end of the
 * result, or NULL when the room between p and s does not suffice.
 */
char *mangle_path(char *p, const char *s, const char *esc)
{
	while (p <= s) {
		char c = *s++;

		if (!c)
			return p;
		if (!strchr(esc, c)) {
			*p++ = c;
			continue;
		}
		/* Four bytes are written where one is read: they must not reach unread text. */
		if (p + 4 > s)
			break;
		*p++ = '\\';
		*p++ = (char)('0' + ((c & 0300) >> 6));
		*p++ = (char)('0' + ((c & 070) >> 3));
		*p++ = (char)('0' + (c & 07));
	}
	return nullptr;
}
EXPORT_SYMBOL(mangle_path);

/* The path as d_path names it, characters of esc escaped; its length, or -1. */
int seq_path(struct seq_file *m, const struct path *path, const char *esc)
{
	char *buf = m->buf + m->count;
	size_t size = m->size - m->count;
	int res = -1;

	if (m->count < m->size && size > 0) {
		char *p = d_path(path, buf, (int)size);

		if (!IS_ERR(p)) {
			char *end = mangle_path(buf, p, esc);

			if (end)
				res = (int)(end - buf);
		}
	}
	if (res < 0)
		seq_set_overflow(m);
	else
		m->count += (size_t)res;
	return res;
}
EXPORT_SYMBOL(seq_path);

int seq_file_path(struct seq_file *m, struct file *file, const char *esc)
{
	return seq_path(m, &file->f_path, esc);
}
EXPORT_SYMBOL(seq_file_path);

} /* extern "C" */
