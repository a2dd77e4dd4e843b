// Descriptor tables: lowest-free allocation, growth up to the open-file
// limit, duplication and its error rules, close-on-exec, the copy at fork,
// and a slot found occupied at allocation.
#include "fixture.h"

constexpr long EBADF_ = -9, EINVAL_ = -22, EMFILE_ = -24, EBUSY_ = -16;

using Descriptors = Vfs;

TEST_F(Descriptors, TheLowestFreeDescriptorIsHandedOut)
{
	dentry *f = vfx_create(root, "f", false);
	EXPECT_EQ(vfx_open(f, O_RDONLY_, 0), 0);
	EXPECT_EQ(vfx_open(f, O_RDONLY_, 0), 1);
	EXPECT_EQ(vfx_open(f, O_RDONLY_, 0), 2);
	EXPECT_EQ(vfx_close(1), 0);
	EXPECT_EQ(vfx_close(1), EBADF_);
	EXPECT_EQ(vfx_open(f, O_RDONLY_, 0), 1);
	EXPECT_EQ(vfx_open(f, O_RDONLY_, 0), 3);
	vfx_dput(f);
}

TEST_F(Descriptors, TheTableGrowsPast1024UpToTheLimitAndNoFurther)
{
	vfx_files_reset(1100);
	dentry *f = vfx_create(root, "f", false);
	struct {
		int fd;
		unsigned int max_fds;
	} steps[] = {{31, 32}, {32, 256}, {255, 256}, {256, 512}, {1023, 1024}, {1024, 2048}, {1099, 2048}};
	int next = 0;
	for (auto &s : steps) {
		while (next < s.fd)
			ASSERT_EQ(vfx_open(f, O_RDONLY_, 0), next++);
		ASSERT_EQ(vfx_open(f, O_RDONLY_, 0), next++);
		EXPECT_EQ(vfx_max_fds(), s.max_fds) << "after opening " << s.fd;
	}
	EXPECT_EQ(vfx_open(f, O_RDONLY_, 0), EMFILE_);
	EXPECT_EQ(vfx_dup(0), EMFILE_);
	// A freed descriptor below the limit is used again.
	EXPECT_EQ(vfx_close(500), 0);
	EXPECT_EQ(vfx_open(f, O_RDONLY_, 0), 500);
	vfx_dput(f);
}

TEST_F(Descriptors, GrowthStopsBelowNrOpen)
{
	dentry *f = vfx_create(root, "f", false);
	ASSERT_EQ(vfx_open(f, O_RDONLY_, 0), 0);
	vfx_set_nr_open(64);
	EXPECT_EQ(vfx_dup2(0, 100), EBADF_); // growth to 100 slots passes nr_open
	EXPECT_EQ(vfx_dup2(0, 64), EBADF_);
	EXPECT_EQ(vfx_dup2(0, 63), 63); // 256 slots are cut to nr_open
	EXPECT_EQ(vfx_max_fds(), 64u);
	vfx_dput(f);
}

TEST_F(Descriptors, DupFamilyErrorRules)
{
	vfx_files_reset(10);
	dentry *f = vfx_create(root, "f", false);
	ASSERT_EQ(vfx_open(f, O_RDONLY_, 0), 0);

	struct {
		const char *what;
		long got, want;
	} cases[] = {
		{"dup2 onto itself", vfx_dup2(0, 0), 0},
		{"dup2 of a closed descriptor onto itself", vfx_dup2(5, 5), EBADF_},
		{"dup2 of a closed descriptor", vfx_dup2(5, 6), EBADF_},
		{"dup2 at the limit", vfx_dup2(0, 10), EBADF_},
		{"dup3 onto itself", vfx_dup3(0, 0, 0), EINVAL_},
		{"dup3 with an unknown flag", vfx_dup3(0, 1, 0x4000), EINVAL_},
		{"duplicate from the limit on", vfx_dupfd(10, 0, 0), EINVAL_},
		{"duplicate from 7 on", vfx_dupfd(7, 0, 0), 7},
		{"dup", vfx_dup(0), 1},
	};
	for (auto &c : cases)
		EXPECT_EQ(c.got, c.want) << c.what;
	EXPECT_EQ(vfx_fd_file(7), vfx_fd_file(0));
	EXPECT_EQ(vfx_file_count(vfx_fd_file(0)), 3);
	vfx_dput(f);
}

TEST_F(Descriptors, Dup2ReplacesAnOpenTargetAndRefusesAReservedOne)
{
	dentry *f = vfx_create(root, "f", false);
	dentry *g = vfx_create(root, "g", false);
	ASSERT_EQ(vfx_open(f, O_RDONLY_, 0), 0);
	ASSERT_EQ(vfx_open(g, O_RDONLY_, 0), 1);
	int released = vfx_released();
	int flushes = vfx_flushes();

	// The old file is closed (flushed, released) after the new one is in place;
	// its close error does not turn the finished dup2 into a failure.
	vfx_set_flush_result(-5);
	EXPECT_EQ(vfx_dup2(0, 1), 1);
	vfx_set_flush_result(0);
	vfx_flush_fput();
	EXPECT_EQ(vfx_flushes(), flushes + 1);
	EXPECT_EQ(vfx_released(), released + 1);
	EXPECT_EQ(vfx_fd_file(1), vfx_fd_file(0));

	int reserved = vfx_reserve(0);
	ASSERT_EQ(reserved, 2);
	EXPECT_EQ(vfx_dup2(0, 2), EBUSY_);
	vfx_unreserve(2);
	EXPECT_EQ(vfx_dup2(0, 2), 2);
	vfx_dput(f);
	vfx_dput(g);
}

TEST_F(Descriptors, ExecClosesExactlyTheCloseOnExecDescriptors)
{
	dentry *f = vfx_create(root, "f", false);
	ASSERT_EQ(vfx_open(f, O_RDONLY_, 0), 0);
	ASSERT_EQ(vfx_open(f, O_RDONLY_ | O_CLOEXEC_, 0), 1);
	EXPECT_EQ(vfx_dup3(0, 2, O_CLOEXEC_), 2);
	EXPECT_EQ(vfx_dup2(1, 3), 3); // dup2 never copies the flag
	EXPECT_FALSE(vfx_cloexec(0));
	EXPECT_TRUE(vfx_cloexec(1));
	EXPECT_TRUE(vfx_cloexec(2));
	EXPECT_FALSE(vfx_cloexec(3));
	EXPECT_EQ(vfx_dup2(1, 1), 1); // and dup2 onto itself leaves it alone
	EXPECT_TRUE(vfx_cloexec(1));

	vfx_exec();
	EXPECT_NE(vfx_fd_file(0), nullptr);
	EXPECT_EQ(vfx_fd_file(1), nullptr);
	EXPECT_EQ(vfx_fd_file(2), nullptr);
	EXPECT_NE(vfx_fd_file(3), nullptr);
	EXPECT_FALSE(vfx_cloexec(1));
	// The freed slots are handed out again, without the flag.
	EXPECT_EQ(vfx_open(f, O_RDONLY_, 0), 1);
	EXPECT_FALSE(vfx_cloexec(1));
	vfx_dput(f);
}

TEST_F(Descriptors, ForkCopiesInstalledDescriptorsButNotReservations)
{
	dentry *f = vfx_create(root, "f", false);
	ASSERT_EQ(vfx_dup2(vfx_open(f, O_RDONLY_, 0), 300), 300);
	int reserved = vfx_reserve(0); // an open half-way in a sibling thread
	ASSERT_EQ(reserved, 1);

	int err = 0;
	files_struct *child = vfx_dup_table(&err);
	ASSERT_NE(child, nullptr);
	EXPECT_GE(vfx_table_max(child), 301u);
	EXPECT_TRUE(vfx_table_open(child, 0));
	EXPECT_TRUE(vfx_table_open(child, 300));
	EXPECT_FALSE(vfx_table_reserved(child, 1));
	EXPECT_EQ(vfx_file_count(vfx_fd_file(0)), 4); // two descriptors in each table
	vfx_put_table(child);
	vfx_flush_fput();
	EXPECT_EQ(vfx_file_count(vfx_fd_file(0)), 2);
	vfx_unreserve(1);
	vfx_dput(f);
}

TEST_F(Descriptors, AFileLeftInAFreeSlotIsReleasedWhenTheSlotIsHandedOut)
{
	dentry *f = vfx_create(root, "f", false);
	file *stray = vfx_file(f, O_RDONLY_, 0);
	vfx_plant(0, stray); // occupied, though its open bit is clear
	int released = vfx_released();

	EXPECT_EQ(vfx_open(f, O_RDONLY_, 0), 0);
	vfx_flush_fput();
	EXPECT_EQ(vfx_released(), released + 1);
	EXPECT_NE(vfx_fd_file(0), stray);
	vfx_dput(f);
}

TEST_F(Descriptors, FgetTakesAReferenceAndMissesClosedDescriptors)
{
	dentry *f = vfx_create(root, "f", false);
	int fd = vfx_open(f, O_RDONLY_, 0);
	file *got = vfx_fget((unsigned int)fd);
	ASSERT_NE(got, nullptr);
	EXPECT_EQ(vfx_file_count(got), 2);
	vfx_fput(got);
	EXPECT_EQ(vfx_fget(77), nullptr);
	vfx_dput(f);
}
