// The host test machinery itself: colliding names are renamed, kernel code
// calls the kernel's copy, and the BUG, warning and printk doubles report.
#include <gtest/gtest.h>

#include <cstring>

#include "host.h"

#include <cerrno> // the host numbers equal the kernel's

extern "C" size_t norva_strlen(const char *s);
extern "C" int fixture_check(int x);

TEST(HostMachinery, CollidingNamesAreRenamed)
{
	EXPECT_EQ(norva_strlen("abc"), 1003u);
	EXPECT_EQ(std::strlen("abc"), 3u);
	EXPECT_EQ(fixture_check(1), 1002);
}

TEST(HostMachinery, WarningAndLog)
{
	host_log_clear();
	host_warnings_clear();
	EXPECT_EQ(fixture_check(0), -EINVAL);
	EXPECT_EQ(host_warnings(), 1);
	fixture_check(7);
	EXPECT_NE(host_log().find("\0016fixture 7\n"), std::string::npos);
}

TEST(HostMachineryDeathTest, BugReportsFileAndLine)
{
	EXPECT_DEATH(fixture_check(-1), "kernel BUG at tests/unit/host/kernel_fixture.cpp:[0-9]+!");
}
