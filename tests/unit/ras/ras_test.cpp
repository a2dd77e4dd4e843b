// The RAS collector counter: each open handle on "ras/daemon_active"
// counts, reading it gives nothing, and start-up reports missing debugfs.
#include <gtest/gtest.h>
#include <string>

#include "ras_host.h"

TEST(RasDaemon, EachOpenHandleCountsAndReadingGivesNoData)
{
	kras_debugfs_reset(true, true);
	ASSERT_EQ(kras_init(), 0);
	EXPECT_STREQ(kras_file_name(), "daemon_active");
	EXPECT_STREQ(kras_file_parent(), "ras");
	EXPECT_EQ(kras_file_mode() & 07777, 0400u);

	EXPECT_EQ(ras_userspace_consumers(), 0);
	ASSERT_EQ(kras_open(0), 0);
	EXPECT_EQ(ras_userspace_consumers(), 1);
	ASSERT_EQ(kras_open(1), 0);
	EXPECT_EQ(ras_userspace_consumers(), 2);

	char buf[64];
	memset(buf, 'x', sizeof(buf));
	EXPECT_EQ(kras_read(0, buf, sizeof(buf)), 0);
	EXPECT_EQ(kras_read(0, buf, sizeof(buf)), 0);
	EXPECT_EQ(buf[0], 'x');

	EXPECT_EQ(kras_release(0), 0);
	EXPECT_EQ(ras_userspace_consumers(), 1);
	EXPECT_EQ(kras_release(1), 0);
	EXPECT_EQ(ras_userspace_consumers(), 0);
}

TEST(RasDaemon, StartUpWithoutDebugfsFails)
{
	// No directory: -ENOENT, and no file is attempted.
	kras_debugfs_reset(false, true);
	EXPECT_EQ(kras_init(), -2);
	EXPECT_EQ(kras_file_mode(), 0u);
	// A directory but no file: -ENODEV.
	kras_debugfs_reset(true, false);
	EXPECT_EQ(kras_init(), -19);
}
