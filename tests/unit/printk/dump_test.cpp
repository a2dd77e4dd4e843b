// Kernel-message dumpers: registration errors, which reasons reach which
// dumper, the oldest-first line walk with rewind, and the newest-first
// block walk that steps backwards through the log.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "printk_host.h"

namespace {

enum { UNDEF, PANIC, OOPS, EMERG, RESTART, HALT, POWEROFF };

class DumpTest : public PrintkTest {
protected:
	void SetUp() override
	{
		PrintkTest::SetUp();
		kp_set_time(false);
		kp_clear();
	}
	void TearDown() override
	{
		kp_dump_unregister();
		PrintkTest::TearDown();
	}
};

TEST_F(DumpTest, RegistrationErrors)
{
	EXPECT_EQ(kp_dump_register(0, 0, 0, false), -22); // no dump callback
	EXPECT_EQ(kp_dump_register(0, 0, 0, true), 0);
	EXPECT_EQ(kp_dump_register(0, 0, 0, true), -16); // already registered
	EXPECT_EQ(kp_dump_unregister(), 0);
	EXPECT_EQ(kp_dump_unregister(), -22);
}

// A dumper limited to oopses gets panics and oopses, never the shutdown reasons;
// those reach nobody unless "printk.always_kmsg_dump" is set.
TEST_F(DumpTest, ReasonsReachingADumper)
{
	const struct {
		int max_reason, reason;
		bool called;
	} table[] = {
		{OOPS, PANIC, true},	{OOPS, OOPS, true},	{OOPS, RESTART, false},
		{PANIC, OOPS, false},	{UNDEF, PANIC, true},	{UNDEF, EMERG, false},
		{UNDEF, POWEROFF, false}, {UNDEF, HALT, false},
	};
	for (const auto &c : table) {
		ASSERT_EQ(kp_dump_register(c.max_reason, 0, 0, true), 0);
		kp_dump(c.reason);
		EXPECT_EQ(kp_dump_calls_made(), c.called ? 1 : 0)
			<< "max " << c.max_reason << " reason " << c.reason;
		kp_dump_unregister();
	}
}

TEST_F(DumpTest, LinesOldestFirstFromTheClearPosition)
{
	printk("before the clear\n");
	kp_clear();
	printk("one\n");
	printk_emit(1, 6, nullptr, 0, "two\n");
	ASSERT_EQ(kp_dump_register(0, 0, 0, true), 0);
	kp_dump(PANIC);
	EXPECT_STREQ(kp_dump_output(), "one\ntwo\nrewound:one\n");
	EXPECT_FALSE(kp_dump_outside_line());

	kp_dump_unregister();
	ASSERT_EQ(kp_dump_register(0, 2, 0, true), 0);
	kp_dump(OOPS);
	EXPECT_STREQ(kp_dump_output(), "<4>one\n<14>two\nrewound:one\n");
}

// Blocks of the newest records whose rendered length stays below the size,
// each call returning the block before the last one.
TEST_F(DumpTest, BlocksNewestFirst)
{
	for (const char *s : {"rec1\n", "rec2\n", "rec3\n", "rec4\n", "rec5\n"})
		printk("%s", s);
	ASSERT_EQ(kp_dump_register(0, 1, 12, true), 0);
	kp_dump(PANIC);
	EXPECT_STREQ(kp_dump_output(), "rec4\nrec5\n|rec2\nrec3\n|rec1\n|");

	kp_dump_unregister();
	ASSERT_EQ(kp_dump_register(0, 1, 11, true), 0);
	kp_dump(PANIC);
	// 10 bytes fit below 11; exactly 5 per record.
	EXPECT_STREQ(kp_dump_output(), "rec4\nrec5\n|rec2\nrec3\n|rec1\n|");

	kp_dump_unregister();
	ASSERT_EQ(kp_dump_register(0, 1, 10, true), 0);
	kp_dump(PANIC);
	EXPECT_STREQ(kp_dump_output(), "rec5\n|rec4\n|rec3\n|rec2\n|rec1\n|");
}

} // namespace
