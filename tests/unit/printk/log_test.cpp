// The log ring: record format, levels, continuation lines, wrapping and
// the text renderings.
#include <cstring>
#include <string>

#include "fixture.h"

using LogTest = PrintkTest;

TEST_F(LogTest, RecordLayoutAndSequence)
{
	uint64_t seq = kp_next_seq();
	fake_clock_ns = 1234567890;
	EXPECT_EQ(printk("\0016hello\n"), 5);
	EXPECT_EQ(kp_next_seq(), seq + 1);

	kp_rec r = record(seq);
	EXPECT_STREQ(r.text, "hello");
	EXPECT_EQ(r.text_len, 5);
	EXPECT_EQ(r.dict_len, 0);
	EXPECT_EQ(r.len, 24); // 16 + 5, padded to 4
	EXPECT_EQ(r.level, 6);
	EXPECT_EQ(r.facility, 0);
	EXPECT_EQ(r.flags, LOG_NEWLINE | LOG_PREFIX);
	EXPECT_EQ(r.ts_nsec, 1234567890u);
	EXPECT_EQ(r.idx % 4, 0u);
}

TEST_F(LogTest, LevelMarkers)
{
	const struct {
		int facility, level;
		const char *msg;
		const char *text;
		int want_level, want_flags;
	} cases[] = {
		{0, -1, "\0013err\n", "err", 3, LOG_NEWLINE | LOG_PREFIX},
		{0, -1, "plain\n", "plain", 4, LOG_NEWLINE},
		{0, -1, "\001ddefault\n", "default", 4, LOG_NEWLINE | LOG_PREFIX},
		{0, -1, "\0012\0015two\n", "two", 2, LOG_NEWLINE | LOG_PREFIX}, // first digit wins
		{0, 5, "\0013given\n", "given", 5, LOG_NEWLINE | LOG_PREFIX},	 // caller's level kept
		{0, -1, "\0017\001dmixed\n", "mixed", 7, LOG_NEWLINE | LOG_PREFIX},
		{0, -1, "\001xnot\n", "\001xnot", 4, LOG_NEWLINE}, // not a marker
		{1, -1, "\0013user\n", "\0013user", 4, LOG_NEWLINE}, // only kernel messages
	};
	for (auto &c : cases) {
		uint64_t seq = kp_next_seq();
		printk_emit(c.facility, c.level, nullptr, 0, "%s", c.msg);
		kp_rec r = record(seq);
		EXPECT_STREQ(r.text, c.text) << c.msg;
		EXPECT_EQ(r.level, c.want_level) << c.msg;
		EXPECT_EQ(r.facility, c.facility) << c.msg;
		EXPECT_EQ(r.flags, c.want_flags) << c.msg;
	}
}

TEST_F(LogTest, DictionaryMarksPrefixAndNewline)
{
	uint64_t seq = kp_next_seq();
	static const char dict[] = "SUBSYSTEM=tty\0DEVICE=c4:64";
	printk_emit(0, 6, dict, sizeof(dict) - 1, "no newline");
	kp_rec r = record(seq);
	EXPECT_EQ(kp_next_seq(), seq + 1); // stored at once, not held as a fragment
	EXPECT_EQ(r.flags, LOG_PREFIX | LOG_NEWLINE);
	EXPECT_EQ(r.dict_len, sizeof(dict) - 1);
	EXPECT_EQ(std::string(r.dict, r.dict_len), std::string(dict, sizeof(dict) - 1));
}

TEST_F(LogTest, ContinuationMergesFragmentsWithFirstTime)
{
	uint64_t seq = kp_next_seq();
	fake_clock_ns = 1000;
	printk("\0016abc");
	EXPECT_EQ(kp_next_seq(), seq); // held in the continuation buffer
	fake_clock_ns = 2000;
	printk("\001c");	// empty fragment from the owner: nothing changes
	printk("\001cdef");
	EXPECT_EQ(kp_next_seq(), seq);
	printk("\001c\n"); // only a newline: completes the line
	ASSERT_EQ(kp_next_seq(), seq + 1);

	kp_rec r = record(seq);
	EXPECT_STREQ(r.text, "abcdef");
	EXPECT_EQ(r.level, 6);
	EXPECT_EQ(r.ts_nsec, 1000u);
	EXPECT_EQ(r.flags, LOG_PREFIX | LOG_NEWLINE);
}

TEST_F(LogTest, MessageWithoutContinuationMarkEndsTheLine)
{
	uint64_t seq = kp_next_seq();
	printk("first");
	printk("\0013second\n");
	ASSERT_EQ(kp_next_seq(), seq + 2);
	kp_rec a = record(seq), b = record(seq + 1);
	EXPECT_STREQ(a.text, "first");
	EXPECT_EQ(a.flags & LOG_NEWLINE, 0);
	EXPECT_STREQ(b.text, "second");
	EXPECT_EQ(b.level, 3);
}

// A continuation fragment joins only the line its own task started.
TEST_F(LogTest, ContinuationOfAnotherTaskStartsItsOwnRecord)
{
	uint64_t seq = kp_next_seq();
	printk("mine");
	kp_set_task(1);
	printk("\001c theirs\n");
	kp_set_task(0);
	printk("\001c end\n");
	ASSERT_EQ(kp_next_seq(), seq + 3);
	EXPECT_STREQ(record(seq).text, "mine");
	EXPECT_STREQ(record(seq + 1).text, " theirs");
	EXPECT_STREQ(record(seq + 2).text, " end");
}

TEST_F(LogTest, LongContinuationIsFlushedPast793Bytes)
{
	uint64_t seq = kp_next_seq();
	std::string chunk(400, 'x');
	printk("%s", chunk.c_str());
	printk("\001c%s", chunk.c_str());
	EXPECT_EQ(kp_next_seq(), seq + 1); // 800 > 793: flushed without a newline
	EXPECT_EQ(record(seq).text_len, 800);
	// A fragment that would overflow the buffer flushes it and stands alone.
	printk("%s", std::string(700, 'y').c_str());
	printk("\001c%s\n", std::string(300, 'z').c_str());
	ASSERT_EQ(kp_next_seq(), seq + 3);
	EXPECT_EQ(record(seq + 1).text_len, 700);
	EXPECT_EQ(record(seq + 2).text_len, 300);
	EXPECT_EQ(record(seq + 2).flags & LOG_CONT, LOG_CONT);
}

TEST_F(LogTest, LongMessageIsCutAt991Bytes)
{
	uint64_t seq = kp_next_seq();
	printk("%s\n", std::string(2000, 'q').c_str());
	EXPECT_EQ(record(seq).text_len, 991);
}

TEST_F(LogTest, RingWrapsBehindMarkerAndDropsOldest)
{
	const uint32_t size = kp_buf_len();
	std::string text(900, 'w');
	// Fill until a record lands at index 0 behind a wrap marker.
	uint64_t before_seq = 0;
	uint32_t before_idx = 0;
	bool wrapped = false;
	for (int i = 0; i < 400 && !wrapped; i++) {
		uint64_t seq = kp_next_seq();
		uint32_t idx = kp_next_idx();
		printk("%s\n", text.c_str());
		kp_rec r = record(seq);
		if (r.idx == 0 && seq > 0 && idx != 0) {
			wrapped = true;
			EXPECT_EQ(kp_header_len(idx), 0) << "no wrap marker at " << idx;
			EXPECT_GT(idx + 916 + 16, size); // it did not fit before the end
			// Following the ring from the record before the marker.
			EXPECT_EQ(kp_log_next(before_idx), idx);
			EXPECT_EQ(kp_log_next(idx), r.len); // marker: successor of record 0
			(void)before_seq;
		}
		before_seq = seq;
		before_idx = r.idx;
	}
	ASSERT_TRUE(wrapped);
	// The ring keeps whole records only, and the clear position follows.
	EXPECT_GT(kp_first_seq(), 0u);
	EXPECT_GE(kp_clear_seq(), kp_first_seq());
	EXPECT_EQ(kp_idx_of(kp_first_seq() - 1), -1);
	uint32_t used = 0;
	for (uint64_t s = kp_first_seq(); s < kp_next_seq(); s++)
		used += record(s).len;
	EXPECT_LE(used, size);
}

TEST_F(LogTest, RenderingPlainSyslogAndTime)
{
	kp_set_time(true);
	fake_clock_ns = 1500000000ULL + 123456789;
	uint64_t seq = kp_next_seq();
	printk("\0013line one\nline two\n");
	char buf[256];

	long n = kp_render(seq, 0, buf, sizeof(buf));
	EXPECT_EQ(std::string(buf, n), "[    1.623456] line one\n[    1.623456] line two\n");
	EXPECT_EQ(kp_render(seq, 0, nullptr, 0), n); // length only

	n = kp_render(seq, 1, buf, sizeof(buf));
	EXPECT_EQ(std::string(buf, n), "<3>[    1.623456] line one\n<3>[    1.623456] line two\n");
	EXPECT_EQ(kp_render(seq, 1, nullptr, 0), n);

	// A line that does not fit ends the output: later lines are dropped too.
	n = kp_render(seq, 0, buf, 40);
	EXPECT_EQ(std::string(buf, n), "[    1.623456] line one\n");
	n = kp_render(seq, 0, buf, 24); // 15 + 8 + 1 is not smaller than 24
	EXPECT_EQ(n, 0);

	kp_set_time(false);
	n = kp_render(seq, 1, buf, sizeof(buf));
	EXPECT_EQ(std::string(buf, n), "<3>line one\n<3>line two\n");
}

TEST_F(LogTest, RenderingLengthCountsWidePrefixes)
{
	kp_set_time(true);
	fake_clock_ns = 123456ULL * 1000000000ULL; // six-digit seconds
	uint64_t seq = kp_next_seq();
	printk_emit(23, 7, nullptr, 0, "x\n"); // prefix value 191
	char buf[128];
	long n = kp_render(seq, 1, buf, sizeof(buf));
	EXPECT_EQ(std::string(buf, n), "<191>[123456.000000] x\n");
	EXPECT_EQ(kp_render(seq, 1, nullptr, 0), n);
}

TEST_F(LogTest, ExtendedFormEscapesAndListsDictionary)
{
	fake_clock_ns = 5000123456ULL;
	uint64_t seq = kp_next_seq();
	static const char dict[] = "A=1\0B=\x07";
	printk_emit(0, 6, dict, sizeof(dict) - 1, "tab\there\\\x7f");
	char buf[256];
	long n = kp_render_ext(seq, buf, sizeof(buf));
	EXPECT_EQ(std::string(buf, n), "6," + std::to_string(seq) +
					       ",5000123,-;tab\\x09here\\x5c\\x7f\n A=1\n B=\\x07\n");

	seq = kp_next_seq();
	printk("\0015a");
	printk("\001cb\n");
	n = kp_render_ext(seq, buf, sizeof(buf));
	EXPECT_EQ(std::string(buf, n).substr(0, 2), "5,");
	EXPECT_NE(std::string(buf, n).find(",-;ab\n"), std::string::npos); // first fragment's flags

	// A fragment stored alone keeps its continuation mark.
	seq = kp_next_seq();
	printk("\001cz\n");
	n = kp_render_ext(seq, buf, sizeof(buf));
	EXPECT_NE(std::string(buf, n).find(",c;z\n"), std::string::npos);
}

TEST_F(LogTest, LogBufLenOption)
{
	const struct {
		const char *value;
		int ret;
		unsigned long requested;
	} cases[] = {
		{"100000", 0, 0},	// rounds to 131072: not larger than the buffer
		{"1M", 0, 1048576},
		{"200K", 0, 262144},
		{"5G", 0, 1UL << 31}, // cut to 2 GiB
	};
	for (auto &c : cases) {
		kp_reset_new_log_buf_len();
		std::string v = c.value;
		EXPECT_EQ(kp_option("log_buf_len", v.data()), c.ret) << c.value;
		EXPECT_EQ(kp_new_log_buf_len(), c.requested) << c.value;
	}
	EXPECT_EQ(kp_option("log_buf_len", nullptr), -22);
	kp_reset_new_log_buf_len();
}
