// Sequence buffers and allocated printing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "host.h"
#include "lib_parse.h"

namespace {

struct seqbuf {
	char mem[64];
	struct seq_buf s;
	explicit seqbuf(size_t size)
	{
		memset(mem, 'Z', sizeof(mem));
		s = {mem, size, 0, 0};
	}
	std::string text() const { return std::string(mem, s.len < s.size ? s.len : s.size); }
};

TEST(SeqBuf, PrintfKeepsOneByteFree)
{
	seqbuf b(10);
	EXPECT_EQ(seq_buf_printf(&b.s, "%s", "123456789"), 0);
	EXPECT_EQ(b.s.len, 9u);
	seqbuf c(10);
	EXPECT_EQ(seq_buf_printf(&c.s, "%d", 1234567890), -1);
	EXPECT_EQ(c.s.len, 11u);

	seqbuf d(16);
	EXPECT_EQ(seq_buf_printf(&d.s, "a=%d ", 5), 0);
	EXPECT_EQ(seq_buf_printf(&d.s, "b=%x", 255), 0);
	EXPECT_EQ(d.text(), "a=5 b=ff");
}

TEST(SeqBuf, OverflowIsSticky)
{
	seqbuf b(4);
	EXPECT_EQ(seq_buf_putmem(&b.s, "abc", 3), 0);
	EXPECT_EQ(seq_buf_putmem(&b.s, "de", 2), -1);
	EXPECT_EQ(b.s.len, 5u);
	EXPECT_EQ(seq_buf_putc(&b.s, 'x'), -1); // one byte would fit by size
	EXPECT_EQ(seq_buf_printf(&b.s, ""), -1);
	EXPECT_EQ(seq_buf_puts(&b.s, ""), -1);
	EXPECT_EQ(std::string(b.mem, 4), "abcZ");
}

TEST(SeqBuf, FixedSizeAppends)
{
	seqbuf b(6);
	EXPECT_EQ(seq_buf_puts(&b.s, "abcd"), 0); // with its NUL: 5 bytes
	EXPECT_EQ(b.s.len, 4u);
	EXPECT_EQ(b.mem[4], '\0');
	EXPECT_EQ(seq_buf_putc(&b.s, 'e'), 0);
	EXPECT_EQ(seq_buf_putc(&b.s, 'f'), 0);
	EXPECT_EQ(b.text(), "abcdef");
	EXPECT_EQ(seq_buf_putc(&b.s, 'g'), -1);

	seqbuf c(5);
	EXPECT_EQ(seq_buf_puts(&c.s, "abcde"), -1); // the NUL must fit too
	seqbuf d(5);
	EXPECT_EQ(seq_buf_putmem(&d.s, "abcde", 5), 0);
	EXPECT_EQ(d.s.len, 5u);
}

TEST(SeqBuf, PutmemHex)
{
	seqbuf b(64);
	const unsigned char three[] = {1, 2, 3};
	EXPECT_EQ(seq_buf_putmem_hex(&b.s, three, 3), 0);
	EXPECT_EQ(b.text(), "030201 ");

	seqbuf c(64);
	const unsigned char ten[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
	EXPECT_EQ(seq_buf_putmem_hex(&c.s, ten, 10), 0);
	EXPECT_EQ(c.text(), "0706050403020100 0908 ");

	seqbuf d(10); // the second chunk does not fit
	EXPECT_EQ(seq_buf_putmem_hex(&d.s, ten, 10), -1);
	EXPECT_GT(d.s.len, d.s.size);
}

TEST(SeqBuf, SizeZeroWarns)
{
	seqbuf b(0);
	host_warnings_clear();
	EXPECT_EQ(seq_buf_putc(&b.s, 'a'), -1);
	EXPECT_EQ(host_warnings(), 1);
}

extern "C" void host_user_fault_range(const void *start, size_t len);
extern "C" void host_user_fault_clear();

TEST(SeqBuf, ToUser)
{
	seqbuf b(16);
	ASSERT_EQ(seq_buf_putmem(&b.s, "hello", 5), 0);
	char out[8] = {};
	EXPECT_EQ(seq_buf_to_user(&b.s, out, 0), 0);
	EXPECT_EQ(seq_buf_to_user(&b.s, out, 3), 3);
	EXPECT_EQ(std::string(out, 3), "hel");
	EXPECT_EQ(seq_buf_to_user(&b.s, out, 8), 2);
	EXPECT_EQ(std::string(out, 2), "lo");
	EXPECT_EQ(b.s.readpos, 5);
	EXPECT_EQ(seq_buf_to_user(&b.s, out, 8), -EBUSY);

	seqbuf c(16);
	ASSERT_EQ(seq_buf_putmem(&c.s, "abcd", 4), 0);
	host_user_fault_range(out, sizeof(out));
	EXPECT_EQ(seq_buf_to_user(&c.s, out, 4), -EFAULT);
	EXPECT_EQ(c.s.readpos, 0);
	host_user_fault_range(out + 2, 6); // a short copy counts what arrived
	EXPECT_EQ(seq_buf_to_user(&c.s, out, 4), 2);
	EXPECT_EQ(c.s.readpos, 2);
	host_user_fault_clear();

	seqbuf d(3); // an overflowed buffer gives at most size bytes
	ASSERT_EQ(seq_buf_putmem(&d.s, "ab", 2), 0);
	EXPECT_EQ(seq_buf_putmem(&d.s, "cd", 2), -1);
	EXPECT_EQ(seq_buf_to_user(&d.s, out, 8), 3);
}

// The file-system services seq_buf_path and seq_buf_print_seq call: d_path
// renders the test's path text at the end of the buffer (or fails), and
// mangle_path escapes as the file system does; seq_write records its input.
static const char *path_text;
static std::string seq_written;

extern "C" char *d_path(const struct path *, char *buf, int buflen)
{
	int n = (int)strlen(path_text) + 1;
	if (n > buflen)
		return (char *)(uintptr_t)-36; // -ENAMETOOLONG
	return (char *)memcpy(buf + buflen - n, path_text, n);
}

extern "C" char *mangle_path(char *s, const char *p, const char *esc)
{
	while (s <= p) {
		char c = *p++;
		if (!c)
			return s;
		if (!strchr(esc, c)) {
			*s++ = c;
		} else if (s + 4 > p) {
			break;
		} else {
			*s++ = '\\';
			*s++ = (char)('0' + ((c & 0300) >> 6));
			*s++ = (char)('0' + ((c & 070) >> 3));
			*s++ = (char)('0' + (c & 07));
		}
	}
	return nullptr;
}

extern "C" int seq_write(struct seq_file *, const void *data, size_t len)
{
	seq_written.assign((const char *)data, len);
	return 0;
}

TEST(SeqBuf, Path)
{
	auto path = (const struct path *)0x3000;
	seqbuf b(32);
	ASSERT_EQ(seq_buf_puts(&b.s, "at "), 0);
	path_text = "/a b/c";
	EXPECT_EQ(seq_buf_path(&b.s, path, " "), 9);
	EXPECT_EQ(b.text(), "at /a\\040b/c");

	seqbuf c(8); // the escaped path no longer fits
	path_text = "/x y z";
	EXPECT_EQ(seq_buf_path(&c.s, path, " "), -1);
	EXPECT_GT(c.s.len, c.s.size);

	seqbuf d(4); // d_path itself fails
	path_text = "/long/path";
	EXPECT_EQ(seq_buf_path(&d.s, path, ""), -1);
	EXPECT_GT(d.s.len, d.s.size);

	seqbuf e(3); // full: nothing is asked of d_path
	ASSERT_EQ(seq_buf_putmem(&e.s, "abc", 3), 0);
	EXPECT_EQ(seq_buf_path(&e.s, path, ""), -1);
}

TEST(SeqBuf, PrintSeq)
{
	seqbuf b(4);
	seq_buf_putmem(&b.s, "ab", 2);
	EXPECT_EQ(seq_buf_print_seq(nullptr, &b.s), 0);
	EXPECT_EQ(seq_written, "ab");
	seq_buf_putmem(&b.s, "cde", 3); // overflowed: only size bytes are used
	seq_buf_print_seq(nullptr, &b.s);
	EXPECT_EQ(seq_written.size(), 4u);
}

TEST(Kasprintf, ExactLength)
{
	long live = host_kmalloc_live();
	char *p = kasprintf(GFP_KERNEL, "%s-%d", "abc", 42);
	ASSERT_NE(p, nullptr);
	EXPECT_STREQ(p, "abc-42");
	kfree(p);
	host_kmalloc_fail_next(1);
	EXPECT_EQ(kasprintf(GFP_KERNEL, "%d", 1), nullptr);
	EXPECT_EQ(host_kmalloc_live(), live);
}

const char *kvasprintf_const_of(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	const char *p = kvasprintf_const(GFP_KERNEL, fmt, ap);
	va_end(ap);
	return p;
}

TEST(Kasprintf, ConstForms)
{
	const char *p = kvasprintf_const_of("plain");
	ASSERT_NE(p, nullptr);
	EXPECT_STREQ(p, "plain");
	kfree(p);
	p = kvasprintf_const_of("%s", "arg");
	EXPECT_STREQ(p, "arg");
	kfree(p);
	p = kvasprintf_const_of("%s!", "arg");
	EXPECT_STREQ(p, "arg!");
	kfree(p);
}

} // namespace
