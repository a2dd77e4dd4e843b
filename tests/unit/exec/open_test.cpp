// The exec open: only regular files the caller may execute, write access
// refused both ways while a program runs from the file, and the flags of
// execveat.
#include <gtest/gtest.h>

#include <cerrno>

#include "open_view.h"
#include "path_kside.h"

namespace {

constexpr int kAtFdcwd = -100, kWronly = 1, kRdonly = 0;
constexpr int kSymlinkNofollow = 0x100, kEmptyPath = 0x1000;
constexpr unsigned kReg = 0100000, kChr = 020000;

class ExecOpen : public ::testing::Test {
protected:
	void SetUp() override
	{
		pt_reset();
		ASSERT_EQ(pt_mknod("/prog", kReg | 0755), 0);
		ASSERT_EQ(pt_mknod("/data", kReg | 0644), 0);
		ASSERT_EQ(pt_mkdir("/dir", 0755), 0);
		ASSERT_EQ(pt_mknod("/dev0", kChr | 0755), 0);
		ASSERT_EQ(pt_symlink("/prog", "/link"), 0);
	}
	void TearDown() override { eo_release_held(); }
};

TEST_F(ExecOpen, OnlyExecutableRegularFiles)
{
	const struct {
		const char *path;
		int ret;
	} cases[] = {
		{ "/prog", 0 },
		{ "/link", 0 },          /* the last link is followed */
		{ "/data", -EACCES },    /* no execute permission */
		{ "/dir", -EACCES },
		{ "/dev0", -EACCES },
		{ "/missing", -ENOENT },
	};
	for (const auto &c : cases)
		EXPECT_EQ(eo_open_exec(c.path, 0), c.ret) << c.path;
}

TEST_F(ExecOpen, WritersAndTheRunningProgramExcludeEachOther)
{
	int fd = pt_open(kAtFdcwd, "/prog", kWronly, 0);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(eo_open_exec("/prog", 0), -ETXTBSY);
	ASSERT_EQ(pt_close(fd), 0);

	ASSERT_EQ(eo_open_exec("/prog", 1), 0);
	EXPECT_EQ(pt_open(kAtFdcwd, "/prog", kWronly, 0), -ETXTBSY);
	/* Readers and other runs of the program are not affected. */
	fd = pt_open(kAtFdcwd, "/prog", kRdonly, 0);
	EXPECT_GE(fd, 0);
	EXPECT_EQ(pt_close(fd), 0);
	EXPECT_EQ(eo_open_exec("/prog", 1), 0);

	eo_release_held();
	fd = pt_open(kAtFdcwd, "/prog", kWronly, 0);
	EXPECT_GE(fd, 0);
	EXPECT_EQ(pt_close(fd), 0);
}

TEST_F(ExecOpen, ExecveatFlags)
{
	EXPECT_EQ(eo_open_execat(kAtFdcwd, "/link", kSymlinkNofollow), -ELOOP);
	EXPECT_EQ(eo_open_execat(kAtFdcwd, "/prog", kSymlinkNofollow | kEmptyPath), 0);
	EXPECT_EQ(eo_open_execat(kAtFdcwd, "/prog", 0x200), -EINVAL);

	int dirfd = pt_open(kAtFdcwd, "/prog", kRdonly, 0);
	ASSERT_GE(dirfd, 0);
	EXPECT_EQ(eo_open_execat(dirfd, "", kEmptyPath), 0);
	EXPECT_EQ(pt_close(dirfd), 0);
}

} // namespace
