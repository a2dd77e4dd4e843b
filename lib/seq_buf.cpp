// SPDX-License-Identifier: GPL-2.0
/* Appending to sequence buffers, with sticky overflow. */
#include <norva/bug.h>
#include <norva/kernel.h>
#include <norva/seq_buf.h>
#include <norva/sprintf.h>
#include <norva/string.h>

static inline bool seq_buf_can_fit(struct seq_buf *s, size_t len)
{
	return s->len + len <= s->size;
}

/* Accepts a formatted text of n bytes only when one byte stays free. */
static int seq_buf_commit_text(struct seq_buf *s, size_t n)
{
	if (s->len + n < s->size) {
		s->len += n;
		return 0;
	}
	seq_buf_set_overflow(s);
	return -1;
}

extern "C" int seq_buf_vprintf(struct seq_buf *s, const char *fmt, va_list args)
{
	WARN_ON(s->size == 0);
	if (s->len < s->size)
		return seq_buf_commit_text(s, vsnprintf(s->buffer + s->len, s->size - s->len, fmt, args));
	seq_buf_set_overflow(s);
	return -1;
}

extern "C" int seq_buf_printf(struct seq_buf *s, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	int ret = seq_buf_vprintf(s, fmt, ap);
	va_end(ap);
	return ret;
}

extern "C" int seq_buf_bprintf(struct seq_buf *s, const char *fmt, const u32 *binary)
{
	WARN_ON(s->size == 0);
	if (s->len < s->size)
		return seq_buf_commit_text(s, bstr_printf(s->buffer + s->len, s->size - s->len, fmt, binary));
	seq_buf_set_overflow(s);
	return -1;
}

extern "C" int seq_buf_puts(struct seq_buf *s, const char *str)
{
	size_t len = strlen(str) + 1; /* the NUL must fit too */

	WARN_ON(s->size == 0);
	if (seq_buf_can_fit(s, len)) {
		memcpy(s->buffer + s->len, str, len);
		s->len += len - 1;
		return 0;
	}
	seq_buf_set_overflow(s);
	return -1;
}

extern "C" int seq_buf_putc(struct seq_buf *s, unsigned char c)
{
	WARN_ON(s->size == 0);
	if (seq_buf_can_fit(s, 1)) {
		s->buffer[s->len++] = (char)c;
		return 0;
	}
	seq_buf_set_overflow(s);
	return -1;
}

extern "C" int seq_buf_putmem(struct seq_buf *s, const void *mem, unsigned int len)
{
	WARN_ON(s->size == 0);
	if (seq_buf_can_fit(s, len)) {
		memcpy(s->buffer + s->len, mem, len);
		s->len += len;
		return 0;
	}
	seq_buf_set_overflow(s);
	return -1;
}

#define MAX_MEMHEX_BYTES 8U
#define HEX_CHARS (MAX_MEMHEX_BYTES * 2 + 1)

extern "C" int seq_buf_putmem_hex(struct seq_buf *s, const void *mem, unsigned int len)
{
	const unsigned char *data = (const unsigned char *)mem;
	char hex[HEX_CHARS];

	WARN_ON(s->size == 0);
	while (len) {
		unsigned int chunk = len < MAX_MEMHEX_BYTES ? len : MAX_MEMHEX_BYTES;
		unsigned int j = 0;

		/* The chunk read as a little-endian number: last byte first. */
		for (int i = (int)chunk - 1; i >= 0; i--)
			hex_byte_pack(hex + 2 * j++, data[i]);
		j *= 2;
		if (WARN_ON_ONCE(j == 0 || j / 2 > len))
			break;
		len -= j / 2;
		data += j / 2;
		hex[j++] = ' ';

		seq_buf_putmem(s, hex, j);
		if (seq_buf_has_overflowed(s))
			return -1;
	}
	return 0;
}
