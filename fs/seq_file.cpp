// SPDX-License-Identifier: GPL-2.0
/*
 * Output helpers of sequential files. Each writes at buf + count and never
 * past size; what does not fit whole marks the file overflowed.
 */
#include <norva/export.h>
#include <norva/seq_file.h>
#include <norva/sprintf.h>
#include <norva/string.h>

extern "C" {

void seq_vprintf(struct seq_file *m, const char *f, va_list args)
{
	if (m->count < m->size) {
		int len = vsnprintf(m->buf + m->count, m->size - m->count, f, args);

		if (m->count + (size_t)len < m->size) {
			m->count += (size_t)len;
			return;
		}
	}
	seq_set_overflow(m);
}
EXPORT_SYMBOL(seq_vprintf);

void seq_printf(struct seq_file *m, const char *f, ...)
{
	va_list args;

	va_start(args, f);
	seq_vprintf(m, f, args);
	va_end(args);
}
EXPORT_SYMBOL(seq_printf);

void seq_puts(struct seq_file *m, const char *s)
{
	size_t len = strlen(s);

	if (m->count + len >= m->size) {
		seq_set_overflow(m);
		return;
	}
	memcpy(m->buf + m->count, s, len);
	m->count += len;
}
EXPORT_SYMBOL(seq_puts);

/* May take the last byte, which leaves the file overflowed. */
void seq_putc(struct seq_file *m, char c)
{
	if (m->count >= m->size)
		return;
	m->buf[m->count++] = c;
}
EXPORT_SYMBOL(seq_putc);

int seq_write(struct seq_file *m, const void *data, size_t len)
{
	if (m->count + len < m->size) {
		memcpy(m->buf + m->count, data, len);
		m->count += len;
		return 0;
	}
	seq_set_overflow(m);
	return -1;
}
EXPORT_SYMBOL(seq_write);

/* The next seq_pad fills the record to size characters from here. */
void seq_setwidth(struct seq_file *m, size_t size)
{
	m->pad_until = m->count + size;
}
EXPORT_SYMBOL(seq_setwidth);

/* Spaces up to the width set by seq_setwidth, then c unless it is 0. */
void seq_pad(struct seq_file *m, char c)
{
	if (m->pad_until > m->count) {
		size_t size = m->pad_until - m->count;

		if (size < m->size - m->count)
			memset(m->buf + m->count, ' ', size);
		m->count = size < m->size - m->count ? m->count + size : m->size;
	}
	if (c)
		seq_putc(m, c);
}
EXPORT_SYMBOL(seq_pad);

} /* extern "C" */
