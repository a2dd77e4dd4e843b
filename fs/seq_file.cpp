// SPDX-License-Identifier: GPL-2.0
/*
 * Output helpers of sequential files. Each writes at buf + count and never
 * past size; what does not fit whole marks the file overflowed.
 */
#include <norva/export.h>
#include <norva/hexdump.h>
#include <norva/kernel.h>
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

/* A delimiter of one character goes through seq_putc, a longer one through seq_puts. */
static void seq_put_delimiter(struct seq_file *m, const char *delimiter)
{
	if (!delimiter || !delimiter[0])
		return;
	if (!delimiter[1])
		seq_putc(m, delimiter[0]);
	else
		seq_puts(m, delimiter);
}

void seq_put_decimal_ull_width(struct seq_file *m, const char *delimiter, unsigned long long num,
			       unsigned int width)
{
	int len;

	if (m->count + 2 >= m->size)
		goto overflow;
	seq_put_delimiter(m, delimiter);
	if (!width)
		width = 1;
	if (m->count + width >= m->size)
		goto overflow;
	len = num_to_str(m->buf + m->count, (int)(m->size - m->count), num, width);
	if (!len)
		goto overflow;
	m->count += (size_t)len;
	return;
overflow:
	seq_set_overflow(m);
}
EXPORT_SYMBOL(seq_put_decimal_ull_width);

void seq_put_decimal_ull(struct seq_file *m, const char *delimiter, unsigned long long num)
{
	seq_put_decimal_ull_width(m, delimiter, num, 0);
}
EXPORT_SYMBOL(seq_put_decimal_ull);

void seq_put_decimal_ll(struct seq_file *m, const char *delimiter, long long num)
{
	unsigned long long magnitude = (unsigned long long)num;
	int len;

	if (m->count + 3 >= m->size)
		goto overflow;
	seq_put_delimiter(m, delimiter);
	if (m->count + 2 >= m->size)
		goto overflow;
	if (num < 0) {
		m->buf[m->count++] = '-';
		/* Negated in unsigned arithmetic: the most negative value has no positive twin. */
		magnitude = -magnitude;
	}
	if (magnitude < 10) {
		m->buf[m->count++] = (char)('0' + magnitude);
		return;
	}
	len = num_to_str(m->buf + m->count, (int)(m->size - m->count), magnitude, 0);
	if (!len)
		goto overflow;
	m->count += (size_t)len;
	return;
overflow:
	seq_set_overflow(m);
}
EXPORT_SYMBOL(seq_put_decimal_ll);

void seq_put_hex_ll(struct seq_file *m, const char *delimiter, unsigned long long v, unsigned int width)
{
	static const char digits[] = "0123456789abcdef";
	unsigned int len = 1;

	seq_put_delimiter(m, delimiter);
	while (len < 16 && (v >> (4 * len)))
		len++;
	if (len < width)
		len = width;
	if (m->count + len > m->size) {
		seq_set_overflow(m);
		return;
	}
	for (unsigned int i = len; i > 0; i--) {
		m->buf[m->count + i - 1] = digits[v & 0xf];
		v >>= 4;
	}
	m->count += len;
}
EXPORT_SYMBOL(seq_put_hex_ll);

void seq_hex_dump(struct seq_file *m, const char *prefix_str, int prefix_type, int rowsize,
		  int groupsize, const void *buf, size_t len, bool ascii)
{
	const u8 *ptr = (const u8 *)buf;

	if (rowsize != 16 && rowsize != 32)
		rowsize = 16;
	for (size_t i = 0; i < len && !seq_has_overflowed(m); i += (size_t)rowsize) {
		size_t linelen = min_t(size_t, len - i, (size_t)rowsize);
		size_t avail;
		int ret;

		switch (prefix_type) {
		case DUMP_PREFIX_ADDRESS:
			seq_printf(m, "%s%p: ", prefix_str, ptr + i);
			break;
		case DUMP_PREFIX_OFFSET:
			seq_printf(m, "%s%.8x: ", prefix_str, (unsigned int)i);
			break;
		default:
			seq_printf(m, "%s", prefix_str);
			break;
		}
		if (seq_has_overflowed(m))
			break;
		avail = m->size - m->count;
		ret = hex_dump_to_buffer(ptr + i, linelen, rowsize, groupsize, m->buf + m->count, avail,
					 ascii);
		if ((size_t)ret >= avail) {
			seq_set_overflow(m);
			break;
		}
		m->count += (size_t)ret;
		seq_putc(m, '\n');
	}
}
EXPORT_SYMBOL(seq_hex_dump);

} /* extern "C" */
