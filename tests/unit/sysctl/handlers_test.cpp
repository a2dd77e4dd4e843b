// The standard handlers of tunables, reading and writing text through a
// buffer.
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

int put(ctl_table &t, const std::string &text, int64_t *pos = nullptr)
{
	int64_t p = 0;
	size_t len = text.size();
	std::string copy = text;
	int rc = t.proc_handler(&t, 1, copy.data(), &len, pos ? pos : &p);
	if (rc == 0)
		EXPECT_EQ(text.size(), len);
	return rc;
}

TEST(Handlers, IntVectorReadsAndWrites)
{
	int v[2] = {42, -7};
	ctl_table t = entry(proc_dointvec, v, sizeof(v));
	EXPECT_EQ("42\t-7\n", get(t));
	EXPECT_EQ("42\t", get(t, 0, 3));
	EXPECT_EQ("", get(t, 2));

	int64_t pos = 0;
	EXPECT_EQ(0, put(t, "  5 -3\n", &pos));
	EXPECT_EQ(7, pos);
	EXPECT_EQ(5, v[0]);
	EXPECT_EQ(-3, v[1]);
	// Fewer values than slots change only the first ones.
	EXPECT_EQ(0, put(t, "9"));
	EXPECT_EQ((std::vector<int>{9, -3}), std::vector<int>(v, v + 2));
	EXPECT_EQ(0, put(t, "-2147483648 2147483647"));
	EXPECT_EQ((std::vector<int>{-2147483647 - 1, 2147483647}), std::vector<int>(v, v + 2));

	for (const char *bad : {"12x", "x", "2147483648", "-2147483649", " \n", "1,2", "--1", "99999999999999999999999"}) {
		v[0] = 1, v[1] = 2;
		EXPECT_EQ(-X_EINVAL, put(t, bad)) << bad;
		EXPECT_EQ((std::vector<int>{1, 2}), std::vector<int>(v, v + 2)) << bad;
	}
}

TEST(Handlers, BoundsRefuseTheWholeWrite)
{
	int v[2] = {1, 1}, lo = 0, hi = 10;
	ctl_table t = entry(proc_dointvec_minmax, v, sizeof(v), &lo, &hi);
	EXPECT_EQ(0, put(t, "0 10"));
	EXPECT_EQ((std::vector<int>{0, 10}), std::vector<int>(v, v + 2));
	for (const char *bad : {"11", "-1", "3 11"}) {
		EXPECT_EQ(-X_EINVAL, put(t, bad)) << bad;
		EXPECT_EQ((std::vector<int>{0, 10}), std::vector<int>(v, v + 2)) << bad;
	}
	// Without bounds anything an int holds goes.
	ctl_table open = entry(proc_dointvec_minmax, v, sizeof(v));
	EXPECT_EQ(0, put(open, "-50 50"));
	EXPECT_EQ("-50\t50\n", get(open));
}

TEST(Handlers, UnsignedValues)
{
	unsigned int u = 0, lo = 2, hi = 4000000000u;
	ctl_table t = entry(proc_douintvec, &u, sizeof(u));
	EXPECT_EQ(0, put(t, "4294967295"));
	EXPECT_EQ("4294967295\n", get(t));
	EXPECT_EQ(-X_EINVAL, put(t, "-1"));
	EXPECT_EQ(-X_EINVAL, put(t, "4294967296"));
	EXPECT_EQ(4294967295u, u);

	ctl_table m = entry(proc_douintvec_minmax, &u, sizeof(u), &lo, &hi);
	EXPECT_EQ(0, put(m, "4000000000"));
	EXPECT_EQ(4000000000u, u);
	EXPECT_EQ(-X_EINVAL, put(m, "4000000001"));
	EXPECT_EQ(-X_EINVAL, put(m, "1"));
	EXPECT_EQ(4000000000u, u);
}

TEST(Handlers, TimeConversions)
{
	int j = 0;
	struct Row {
		::proc_handler *h;
		const char *text;
		int jiffies;
	} rows[] = {
		{proc_dointvec_jiffies, "2", 2 * HZ_},
		{proc_dointvec_ms_jiffies, "1000", HZ_},
		{proc_dointvec_ms_jiffies, "8", 2},
		{proc_dointvec_userhz_jiffies, "100", HZ_},
	};
	for (const auto &row : rows) {
		ctl_table t = entry(row.h, &j, sizeof(j));
		EXPECT_EQ(0, put(t, row.text)) << row.text;
		EXPECT_EQ(row.jiffies, j) << row.text;
		EXPECT_EQ(std::string(row.text) + "\n", get(t)) << row.text;
	}
	// Seconds whose jiffies overflow an int are refused.
	ctl_table t = entry(proc_dointvec_jiffies, &j, sizeof(j));
	EXPECT_EQ(-X_EINVAL, put(t, "8589935"));
}

TEST(Handlers, UnsignedLongs)
{
	unsigned long v[2] = {}, lo = 5, hi = 500;
	ctl_table t = entry(proc_doulongvec_minmax, v, sizeof(v), &lo, &hi);
	EXPECT_EQ(0, put(t, "5 500"));
	EXPECT_EQ("5\t500\n", get(t));
	EXPECT_EQ(-X_EINVAL, put(t, "4"));
	EXPECT_EQ(-X_EINVAL, put(t, "-5"));
	EXPECT_EQ(5ul, v[0]);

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
	EXPECT_EQ("", get(t, 4));

	EXPECT_EQ(0, put(t, "hello world\n"));
	EXPECT_EQ("hello w", std::string(s));
	EXPECT_EQ(0, put(t, "hi\nthere"));
	EXPECT_EQ("hi", std::string(s));
	// A write at a non-zero position changes nothing.
	int64_t pos = 3;
	EXPECT_EQ(0, put(t, "zz", &pos));
	EXPECT_EQ("hi", std::string(s));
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
