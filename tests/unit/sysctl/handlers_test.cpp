// The standard handlers of tunables, reading and writing text through a
// buffer: the number grammar, partial and refused writes, the position
// rules, strings and bitmaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sysctl_host.h"

extern "C" void host_user_fault_range(const void *start, size_t len);
extern "C" void host_user_fault_clear();

namespace {

constexpr int HZ_ = 250;

ctl_table entry(::proc_handler *h, void *data, int maxlen, void *min = nullptr, void *max = nullptr)
{
	ctl_table t{};
	t.procname = "e";
	t.data = data;
	t.maxlen = maxlen;
	t.mode = 0644;
	t.proc_handler = h;
	t.extra1 = min;
	t.extra2 = max;
	return t;
}

// What a reader of len bytes at pos gets.
std::string get(ctl_table &t, int64_t pos = 0, size_t len = 64)
{
	char buf[256] = {};
	EXPECT_EQ(0, t.proc_handler(&t, 0, buf, &len, &pos));
	return std::string(buf, len);
}

// A write's result, and the count the handler reports through *len.
int put(ctl_table &t, const std::string &text, int64_t *pos = nullptr, size_t *len = nullptr)
{
	int64_t p = 0;
	size_t n = text.size();
	std::string copy = text;
	int rc = t.proc_handler(&t, 1, copy.data(), &n, pos ? pos : &p);
	if (len)
		*len = n;
	return rc;
}

TEST(Handlers, IntGrammar)
{
	struct Row {
		const char *text;
		int rc;
		int stored; // the first element afterwards (it starts at 1)
	} rows[] = {
		{"5\n", 0, 5},
		{"  7", 0, 7},
		{"0x10", 0, 16},
		{"0X1f", 0, 31},
		{"010", 0, 8},
		{"0", 0, 0},
		{"-2147483648", 0, -2147483647 - 1},
		{"2147483647", 0, 2147483647},
		{"2147483648", -X_EINVAL, 1},
		{"-2147483649", -X_EINVAL, 1},
		{"4294967296", -X_EINVAL, 1},
		{"5abc", -X_EINVAL, 1},
		{"12x", -X_EINVAL, 1},
		{"1,2", -X_EINVAL, 1},
		{"-", -X_EINVAL, 1},
		{"--1", -X_EINVAL, 1},
		{"x", -X_EINVAL, 1},
		{"09", -X_EINVAL, 1}, // octal stops at 9, which is no terminator
		{" \n", -X_EINVAL, 1},
		{"000000000000000000001", -X_EINVAL, 1}, // 21 characters
		{"00000000000000000001", 0, 1},          // 20
	};
	for (const auto &row : rows) {
		int v[2] = {1, 2};
		ctl_table t = entry(proc_dointvec, v, sizeof(v));
		EXPECT_EQ(row.rc, put(t, row.text)) << row.text;
		EXPECT_EQ(row.stored, v[0]) << row.text;
		EXPECT_EQ(2, v[1]) << row.text;
	}
}

TEST(Handlers, IntVectorShortWritesAndReads)
{
	int v[2] = {42, -7};
	ctl_table t = entry(proc_dointvec, v, sizeof(v));
	EXPECT_EQ("42\t-7\n", get(t));
	EXPECT_EQ("42\t", get(t, 0, 3));
	EXPECT_EQ("", get(t, 2));

	// The value beyond the vector is left over: a short write.
	size_t len;
	int64_t pos = 0;
	EXPECT_EQ(0, put(t, "10 20 30", &pos, &len));
	EXPECT_EQ(6u, len);
	EXPECT_EQ(6, pos);
	EXPECT_EQ((std::vector<int>{10, 20}), std::vector<int>(v, v + 2));
	// Fewer values than slots change only the first ones; trailing blanks are consumed.
	EXPECT_EQ(0, put(t, "9 \n", nullptr, &len));
	EXPECT_EQ(3u, len);
	EXPECT_EQ((std::vector<int>{9, 20}), std::vector<int>(v, v + 2));
	// An error after a stored element keeps that element.
	EXPECT_EQ(-X_EINVAL, put(t, "3 4x"));
	EXPECT_EQ((std::vector<int>{3, 20}), std::vector<int>(v, v + 2));

	// A five-digit value read three bytes at a time: the number is cut, then end of file.
	int w[2] = {12345, 6};
	ctl_table five = entry(proc_dointvec, w, sizeof(w));
	int64_t rpos = 0;
	size_t rlen = 3;
	char buf[8] = {};
	EXPECT_EQ(0, five.proc_handler(&five, 0, buf, &rlen, &rpos));
	EXPECT_EQ("123", std::string(buf, rlen));
	rlen = 3;
	EXPECT_EQ(0, five.proc_handler(&five, 0, buf, &rlen, &rpos));
	EXPECT_EQ(0u, rlen);
}

TEST(Handlers, WritesAtANonZeroPosition)
{
	int v = 1;
	ctl_table t = entry(proc_dointvec, &v, sizeof(v));
	struct Row {
		int mode;
		int stored;
		int64_t pos_after;
	} rows[] = {
		{1, 1, 5 + 2},  // strict: ignored, the position moves on
		{0, 42, 5 + 2}, // warn: parsed as at 0
		{-1, 42, 5 + 2},
	};
	for (const auto &row : rows) {
		v = 1;
		sysctl_writes_strict = row.mode;
		int64_t pos = 5;
		EXPECT_EQ(0, put(t, "42", &pos)) << row.mode;
		EXPECT_EQ(row.stored, v) << row.mode;
		EXPECT_EQ(row.pos_after, pos) << row.mode;
	}
	sysctl_writes_strict = 1;
}

TEST(Handlers, Bounds)
{
	int v[2] = {1, 1}, lo = 0, hi = 10;
	ctl_table t = entry(proc_dointvec_minmax, v, sizeof(v), &lo, &hi);
	EXPECT_EQ(0, put(t, "0 10"));
	EXPECT_EQ((std::vector<int>{0, 10}), std::vector<int>(v, v + 2));
	EXPECT_EQ(-X_EINVAL, put(t, "11"));
	EXPECT_EQ(-X_EINVAL, put(t, "-1"));
	EXPECT_EQ((std::vector<int>{0, 10}), std::vector<int>(v, v + 2));
	// The element before the refused one is stored.
	EXPECT_EQ(-X_EINVAL, put(t, "3 11"));
	EXPECT_EQ((std::vector<int>{3, 10}), std::vector<int>(v, v + 2));
	// Without bounds anything an int holds goes.
	ctl_table open = entry(proc_dointvec_minmax, v, sizeof(v));
	EXPECT_EQ(0, put(open, "-50 50"));
	EXPECT_EQ("-50\t50\n", get(open));
}

TEST(Handlers, SingleUnsigned)
{
	unsigned int u = 0, lo = 2, hi = 4000000000u;
	ctl_table t = entry(proc_douintvec, &u, sizeof(u));
	int64_t pos = 0;
	size_t len;
	EXPECT_EQ(0, put(t, "4294967295\n", &pos, &len));
	EXPECT_EQ(11u, len);
	EXPECT_EQ(0, pos); // a successful write leaves the position
	EXPECT_EQ("4294967295\n", get(t));
	for (const char *bad : {"-1", "4294967296", "1 2", " ", "7x"}) {
		EXPECT_EQ(-X_EINVAL, put(t, bad)) << bad;
		EXPECT_EQ(4294967295u, u) << bad;
	}

	ctl_table m = entry(proc_douintvec_minmax, &u, sizeof(u), &lo, &hi);
	EXPECT_EQ(0, put(m, "0xEE6B2800"));
	EXPECT_EQ(4000000000u, u);
	EXPECT_EQ(-X_EINVAL, put(m, "4000000001"));
	EXPECT_EQ(-X_EINVAL, put(m, "1"));
	EXPECT_EQ(4000000000u, u);

	// Only one element may stand behind the entry.
	unsigned int two[2] = {};
	ctl_table wide = entry(proc_douintvec, two, sizeof(two));
	EXPECT_EQ(-X_EINVAL, put(wide, "1", nullptr, &len));
	EXPECT_EQ(0u, len);
}

TEST(Handlers, TimeConversions)
{
	struct Row {
		::proc_handler *h;
		const char *text;
		int rc;
		int jiffies;
		const char *reads;
	} rows[] = {
		{proc_dointvec_jiffies, "2", 0, 2 * HZ_, "2\n"},
		{proc_dointvec_jiffies, "-2", 0, -2 * HZ_, "-2\n"},
		{proc_dointvec_jiffies, "8589934", 0, 8589934 * HZ_, "8589934\n"},
		{proc_dointvec_jiffies, "8589935", -X_EINVAL, 0, "0\n"},
		{proc_dointvec_ms_jiffies, "1000", 0, HZ_, "1000\n"},
		{proc_dointvec_ms_jiffies, "5", 0, 2, "8\n"}, // rounded up to whole jiffies
		{proc_dointvec_ms_jiffies, "-1", 0, 0x3FFFFFFE, "4294967288\n"},
		{proc_dointvec_ms_jiffies, "2147483648", 0, 0x3FFFFFFE, "4294967288\n"},
		{proc_dointvec_userhz_jiffies, "100", 0, HZ_, "100\n"},
		{proc_dointvec_userhz_jiffies, "3", 0, 7, "2\n"}, // rounded down
		{proc_dointvec_userhz_jiffies, "-1", 0, -1, "-0\n"},
		{proc_dointvec_userhz_jiffies, "858993400", 0, 2147483500, "858993400\n"},
		{proc_dointvec_userhz_jiffies, "858993401", -X_EINVAL, 0, "0\n"},
	};
	for (const auto &row : rows) {
		int j = 0;
		ctl_table t = entry(row.h, &j, sizeof(j));
		EXPECT_EQ(row.rc, put(t, row.text)) << row.text;
		EXPECT_EQ(row.jiffies, j) << row.text;
		EXPECT_EQ(row.reads, get(t)) << row.text;
	}
}

TEST(Handlers, UnsignedLongs)
{
	unsigned long v[2] = {}, lo = 5, hi = 500;
	ctl_table t = entry(proc_doulongvec_minmax, v, sizeof(v), &lo, &hi);
	EXPECT_EQ(0, put(t, "5 500"));
	EXPECT_EQ("5\t500\n", get(t));
	EXPECT_EQ(-X_EINVAL, put(t, "4"));
	EXPECT_EQ(5ul, v[0]);
	// A negative number is skipped: its element keeps its value, the next number goes on.
	EXPECT_EQ(0, put(t, "-1 7"));
	EXPECT_EQ(5ul, v[0]);
	EXPECT_EQ(7ul, v[1]);

	// Milliseconds in the text, jiffies in the value (and in the bounds).
	ctl_table ms = entry(proc_doulongvec_ms_jiffies_minmax, v, sizeof(v), &lo, &hi);
	EXPECT_EQ(0, put(ms, "1000 2000"));
	EXPECT_EQ(250ul, v[0]);
	EXPECT_EQ(500ul, v[1]);
	EXPECT_EQ("1000\t2000\n", get(ms));
	EXPECT_EQ(-X_EINVAL, put(ms, "2004"));
}

TEST(Handlers, Strings)
{
	char s[8] = "abc";
	ctl_table t = entry(proc_dostring, s, sizeof(s));
	EXPECT_EQ("abc\n", get(t));
	EXPECT_EQ("bc\n", get(t, 1));
	EXPECT_EQ("ab", get(t, 0, 2));
	EXPECT_EQ("\n", get(t, 3)); // at the end: a single newline
	EXPECT_EQ("", get(t, 4));

	int64_t pos = 0;
	EXPECT_EQ(0, put(t, "helloworld", &pos));
	EXPECT_EQ("hellowo", std::string(s));
	EXPECT_EQ(10, pos);
	EXPECT_EQ(0, put(t, "hi\nthere"));
	EXPECT_EQ("hi", std::string(s));
	// Strict: a write continues at the position, and is dropped beyond the end.
	pos = 2;
	EXPECT_EQ(0, put(t, "de", &pos));
	EXPECT_EQ("hide", std::string(s));
	EXPECT_EQ(4, pos);
	pos = 5;
	EXPECT_EQ(0, put(t, "zz", &pos));
	EXPECT_EQ("hide", std::string(s));
	EXPECT_EQ(5, pos);
	// The other modes start over.
	sysctl_writes_strict = -1;
	pos = 2;
	EXPECT_EQ(0, put(t, "x", &pos));
	EXPECT_EQ("x", std::string(s));
	sysctl_writes_strict = 1;
}

TEST(Handlers, LargeBitmap)
{
	unsigned long bits = 0;
	unsigned long *map = &bits;
	ctl_table t = entry(proc_do_large_bitmap, &map, 8);
	EXPECT_EQ("\n", get(t));

	size_t len;
	EXPECT_EQ(0, put(t, "1-3,7\n", nullptr, &len));
	EXPECT_EQ(6u, len);
	EXPECT_EQ(0x8Eul, bits);
	EXPECT_EQ("1-3,7\n", get(t));

	struct Row {
		const char *text;
		int rc;
	} bad[] = {{"8", -X_EINVAL}, {"3-1", -X_EINVAL}, {"1-8", -X_EINVAL}, {"-1", -X_EINVAL},
		   {"1;2", -X_EINVAL}, {"1-2-3", -X_EINVAL}, {"x", -X_EINVAL}};
	for (const auto &row : bad) {
		EXPECT_EQ(row.rc, put(t, row.text)) << row.text;
		EXPECT_EQ(0x8Eul, bits) << row.text; // unchanged
	}

	// At position 0 the bitmap is replaced, later it is added to.
	EXPECT_EQ(0, put(t, "\n0\n"));
	EXPECT_EQ(1ul, bits);
	int64_t pos = 2;
	EXPECT_EQ(0, put(t, "5,6", &pos));
	EXPECT_EQ(0x61ul, bits);
	EXPECT_EQ("0,5-6\n", get(t));
}

TEST(Handlers, FaultingBuffers)
{
	int v = 7;
	ctl_table t = entry(proc_dointvec, &v, sizeof(v));
	char buf[16] = "123";
	size_t len = 3;
	int64_t pos = 0;
	host_user_fault_range(buf, sizeof(buf));
	EXPECT_EQ(-X_EFAULT, t.proc_handler(&t, 1, buf, &len, &pos));
	EXPECT_EQ(7, v);
	len = sizeof(buf);
	EXPECT_EQ(-X_EFAULT, t.proc_handler(&t, 0, buf, &len, &pos));
	host_user_fault_clear();
}

} // namespace
