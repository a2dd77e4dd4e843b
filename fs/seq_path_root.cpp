// SPDX-License-Identifier: GPL-2.0
/*
 * Sequential-file output of escaped strings and of names relative to a
 * root or to their file system: a name is built at the end of the free
 * space and moved to its start, escaped, by mangle_path; a record that
 * cannot hold it is marked overflowed.
 */
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/path.h>
#include <norva/seq_file.h>
#include <norva/string.h>
#include <norva/string_helpers.h>

extern "C" {

void seq_escape(struct seq_file *m, const char *s, const char *esc)
{
	size_t free = m->size - m->count;
	int len;

	if (m->count >= m->size) {
		seq_set_overflow(m);
		return;
	}
	len = string_escape_mem(s, strlen(s), m->buf + m->count, free, ESCAPE_OCTAL, esc);
	if ((size_t)len < free)
		m->count += len;
	else
		seq_set_overflow(m);
}
EXPORT_SYMBOL(seq_escape);

/* The free space of the buffer, or 0 when it is full. */
static size_t seq_get_buf(struct seq_file *m, char **bufp)
{
	if (m->count < m->size) {
		*bufp = m->buf + m->count;
		return m->size - m->count;
	}
	*bufp = nullptr;
	return 0;
}

/* Counts num bytes written into the free space; a negative num marks overflow. */
static void seq_commit(struct seq_file *m, int num)
{
	if (num < 0)
		seq_set_overflow(m);
	else
		m->count += num;
}

int seq_path_root(struct seq_file *m, const struct path *path, const struct path *root,
		  const char *esc)
{
	char *buf;
	size_t size = seq_get_buf(m, &buf);
	int res = -ENAMETOOLONG;

	if (size) {
		char *p = __d_path(path, root, buf, (int)size);
		if (!p)
			return SEQ_SKIP;
		res = PTR_ERR_OR_ZERO(p);
		if (!IS_ERR(p)) {
			char *end = mangle_path(buf, p, esc);
			if (end)
				res = (int)(end - buf);
			else
				res = -ENAMETOOLONG;
		}
	}
	seq_commit(m, res);
	/* A name that does not fit asks for a larger buffer, not an error. */
	return res < 0 && res != -ENAMETOOLONG ? res : 0;
}

int seq_dentry(struct seq_file *m, struct dentry *dentry, const char *esc)
{
	char *buf;
	size_t size = seq_get_buf(m, &buf);
	int res = -1;

	if (size) {
		char *p = dentry_path(dentry, buf, (int)size);
		if (!IS_ERR(p)) {
			char *end = mangle_path(buf, p, esc);
			if (end)
				res = (int)(end - buf);
		}
	}
	seq_commit(m, res);
	return res;
}
EXPORT_SYMBOL(seq_dentry);

} /* extern "C" */
