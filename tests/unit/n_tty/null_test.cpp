// The null discipline: reads and writes are refused, and input delivered
// while it is attached is gone for good, also after switching back.
#include <gtest/gtest.h>

#include "ntty_host.h"

using namespace tb;

namespace {

TEST(NullDiscipline, RefusesReadsAndWrites)
{
	test_setup(N_NULL);
	char buf[4];
	EXPECT_EQ(test_read(buf, sizeof(buf)), -K_EOPNOTSUPP);
	EXPECT_EQ(test_write("ab", 2), -K_EOPNOTSUPP);
	test_teardown();
}

// A switch leaves receive_room at 0; the discipline still takes every
// delivery in full, so nothing stays queued for the next discipline.
TEST(NullDiscipline, DiscardsInputAcrossSwitches)
{
	test_setup(N_TTY);
	EXPECT_EQ(test_switch(N_NULL), 0);
	EXPECT_EQ(test_receive_room(), 0u);
	EXPECT_EQ(test_deliver("secret\n", 7), 7);
	EXPECT_EQ(test_pending(), 0);

	EXPECT_EQ(test_switch(N_TTY), 0);
	EXPECT_EQ(test_deliver("", 0), 0);
	test_nonblock(true);
	long ret;
	EXPECT_EQ(read_str(16, &ret), "");
	EXPECT_EQ(ret, -K_EAGAIN);

	EXPECT_EQ(test_deliver("ok\n", 3), 3);
	EXPECT_EQ(read_str(16), "ok\n");
	test_teardown();
}

} // namespace
