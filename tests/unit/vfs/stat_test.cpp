// Stat records, readlink, times, mode and owner, truncation, space
// allocation and the access check.
#include "ops_fixture.h"

namespace {

struct Ts {
	long sec, nsec;
};

TEST_F(Ops, StatRecordsOfADeviceNode)
{
	unsigned char st[64], st64[104], stx[256];
	const unsigned int udev = 0x11032C; // major 259, minor 300 in the user encoding

	ASSERT_EQ(sys_mknod(U("/c"), S_IFCHR_ | 0600, udev), 0);
	ASSERT_EQ(sys_chown(U("/c"), 70000, 7), 0);
	ASSERT_EQ(sys_newstat(U("/c"), st), 0);
	ASSERT_EQ(sys_stat64(U("/c"), st64), 0);
	ASSERT_EQ(sys_statx(AT_FDCWD_, U("/c"), 0, 0, stx), 0);

	EXPECT_EQ(field<uint32_t>(st, 16), udev);
	EXPECT_EQ(field<uint64_t>(st64, 32), udev);
	EXPECT_EQ(field<uint32_t>(stx, 128), 259u);
	EXPECT_EQ(field<uint32_t>(stx, 132), 300u);
	// An owner above 16 bits is replaced in stat only.
	EXPECT_EQ(field<uint16_t>(st, 12), 65534);
	EXPECT_EQ(field<uint16_t>(st, 14), 7);
	EXPECT_EQ(field<uint32_t>(st64, 24), 70000u);
	EXPECT_EQ(field<uint32_t>(stx, 20), 70000u);
	// Mode, inode number in both stat64 slots, and the basic mask for a request of 0.
	EXPECT_EQ(field<uint16_t>(st, 8), S_IFCHR_ | 0600);
	EXPECT_EQ(field<uint32_t>(st64, 16), (uint32_t)(S_IFCHR_ | 0600));
	EXPECT_EQ(field<uint32_t>(st64, 12), (uint32_t)ox_ino("/c"));
	EXPECT_EQ(field<uint64_t>(st64, 96), (uint64_t)ox_ino("/c"));
	EXPECT_EQ(field<uint16_t>(stx, 28), S_IFCHR_ | 0600);
	EXPECT_EQ(field<uint32_t>(stx, 0), SXM_BASIC_STATS_);
	EXPECT_EQ(field<uint64_t>(stx, 32), (uint64_t)ox_ino("/c"));
}

TEST_F(Ops, StatOverflowAndFlags)
{
	unsigned char st[64], st64[104], stx[256];

	ASSERT_EQ(ox_set_size("/f", 0x80000000LL), 0);
	EXPECT_EQ(sys_newstat(U("/f"), st), -EOVERFLOW_);
	ASSERT_EQ(sys_stat64(U("/f"), st64), 0);
	EXPECT_EQ(field<int64_t>(st64, 48), 0x80000000LL);
	ASSERT_EQ(sys_statx(AT_FDCWD_, U("/f"), 0, SXM_BASIC_STATS_, stx), 0);
	EXPECT_EQ(field<uint64_t>(stx, 40), 0x80000000ULL);

	const std::vector<Case> cases = {
		{ "both sync bits", [&] { return sys_statx(AT_FDCWD_, U("/f"), 0x6000, 0, stx); }, -EINVAL_ },
		{ "force sync", [&] { return sys_statx(AT_FDCWD_, U("/f"), 0x2000, 0, stx); }, 0 },
		{ "reserved mask", [&] { return sys_statx(AT_FDCWD_, U("/f"), 0, SXM_RESERVED_, stx); }, -EINVAL_ },
		{ "unknown flag", [&] { return sys_statx(AT_FDCWD_, U("/f"), 0x1, 0, stx); }, -EINVAL_ },
		{ "fstatat64 unknown flag", [&] { return sys_fstatat64(AT_FDCWD_, U("/f"), st64, 0x200); }, -EINVAL_ },
		{ "missing", [&] { return sys_stat64(U("/no"), st64); }, -ENOENT_ },
		{ "empty name without flag", [&] { return sys_stat64(U(""), st64); }, -ENOENT_ },
		{ "fstat closed", [&] { return sys_newfstat(77, st); }, -EBADF_ },
		{ "readlink size 0", [] { char b[4]; return sys_readlink(U("/l"), b, 0); }, -EINVAL_ },
		{ "readlink of a file", [] { char b[4]; return sys_readlink(U("/f"), b, 4); }, -EINVAL_ },
		{ "readlink empty name", [] { char b[4]; return sys_readlink(U(""), b, 4); }, -ENOENT_ },
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.op(), c.expect) << c.what;

	// lstat-like: the link itself; stat follows it.
	ASSERT_EQ(sys_fstatat64(AT_FDCWD_, U("/l"), st64, AT_SYMLINK_NOFOLLOW_), 0);
	EXPECT_EQ(field<uint64_t>(st64, 96), (uint64_t)ox_ino("/l"));
	// An empty name with ATF_EMPTY_PATH reports the descriptor's file.
	long fd = sys_open(U("/d/f"), O_RDONLY_, 0);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(sys_fstatat64((int)fd, U(""), st64, ATF_EMPTY_PATH_), 0);
	EXPECT_EQ(field<uint64_t>(st64, 96), (uint64_t)ox_ino("/d/f"));
	sys_close((unsigned)fd);
}

TEST_F(Ops, ReadlinkCopiesWithoutNul)
{
	char buf[8];

	ASSERT_EQ(sys_symlink(U("abcdef"), U("/k")), 0);
	memset(buf, 'x', sizeof(buf));
	EXPECT_EQ(sys_readlink(U("/k"), buf, 3), 3);
	EXPECT_EQ(std::string(buf, 4), "abcx");
	EXPECT_EQ(sys_readlink(U("/k"), buf, sizeof(buf)), 6);
	EXPECT_EQ(std::string(buf, 7), "abcdefx");
}

TEST_F(Ops, SettingTimes)
{
	Ts omit[2] = { { 0, UTIME_OMIT_ }, { 0, UTIME_OMIT_ } };
	Ts set[2] = { { 100, 0 }, { 200, 5 } };
	Ts bad[2] = { { 1, 1000000000 }, { 1, 0 } };
	Ts tv_bad[2] = { { 1, 1000000 }, { 1, 0 } };
	Ts only_m[2] = { { 0, UTIME_OMIT_ }, { 300, 0 } };

	// Nothing to change: the name is not looked at.
	EXPECT_EQ(sys_utimensat(AT_FDCWD_, U("/none"), omit, 0), 0);
	EXPECT_EQ(sys_utimensat(AT_FDCWD_, U("/f"), bad, 0), -EINVAL_);
	EXPECT_EQ(sys_utimes(U("/f"), tv_bad), -EINVAL_);
	EXPECT_EQ(sys_utimensat(AT_FDCWD_, U("/f"), set, 0x1), -EINVAL_);

	ASSERT_EQ(sys_utimensat(AT_FDCWD_, U("/f"), set, 0), 0);
	EXPECT_EQ(ox_atime("/f"), 100);
	EXPECT_EQ(ox_mtime("/f"), 200);
	ASSERT_EQ(sys_utimensat(AT_FDCWD_, U("/f"), only_m, 0), 0);
	EXPECT_EQ(ox_atime("/f"), 100);
	EXPECT_EQ(ox_mtime("/f"), 300);

	// A writer who is not the owner may touch, not set.
	ASSERT_EQ(sys_chmod(U("/f"), 0666), 0);
	ox_set_caps(0);
	ox_set_ids(5, 5);
	EXPECT_EQ(sys_utimes(U("/f"), nullptr), 0);
	EXPECT_NE(ox_mtime("/f"), 300);
	EXPECT_EQ(sys_utimensat(AT_FDCWD_, U("/f"), set, 0), -EPERM_);
	ASSERT_EQ(sys_chmod(U("/f"), 0600), -EPERM_);
	ox_set_ids(0, 0);
	ox_set_caps(~0UL);
	ASSERT_EQ(ox_set_iflags("/f", IFLAG_IMMUTABLE_), 0);
	EXPECT_EQ(sys_utimes(U("/f"), nullptr), -EPERM_);
	EXPECT_EQ(sys_utimensat(AT_FDCWD_, U("/f"), set, 0), -EPERM_);
}

TEST_F(Ops, ChownClearsSetIdBits)
{
	ASSERT_EQ(sys_chmod(U("/f"), 04755), 0);
	ASSERT_EQ(sys_chown(U("/f"), 5, 5), 0);
	EXPECT_EQ(ox_mode("/f") & 07777, 0755);
	EXPECT_EQ(ox_uid("/f"), 5);
	EXPECT_EQ(ox_gid("/f"), 5);

	// Set-group-id goes only together with group execute.
	ASSERT_EQ(sys_chmod(U("/f"), 02755), 0);
	ASSERT_EQ(sys_chown(U("/f"), (unsigned)-1, (unsigned)-1), 0);
	EXPECT_EQ(ox_mode("/f") & 07777, 0755);
	ASSERT_EQ(sys_chmod(U("/f"), 02745), 0);
	ASSERT_EQ(sys_chown(U("/f"), 6, (unsigned)-1), 0);
	EXPECT_EQ(ox_mode("/f") & 07777, 02745);
	EXPECT_EQ(ox_uid("/f"), 6);
	EXPECT_EQ(ox_gid("/f"), 5);
	// chmod keeps the type; an owner without privilege cannot give the file away.
	EXPECT_EQ(ox_mode("/f") & 0xF000, S_IFREG_);
	ox_set_caps(0);
	ox_set_ids(6, 5);
	EXPECT_EQ(sys_chown(U("/f"), 7, (unsigned)-1), -EPERM_);
	EXPECT_EQ(sys_chown(U("/f"), 6, (unsigned)-1), 0);
}

TEST_F(Ops, TruncateAndAllocate)
{
	ASSERT_EQ(sys_mknod(U("/p"), S_IFIFO_ | 0644, 0), 0);
	long ro = sys_open(U("/f"), O_RDONLY_, 0);
	long rw = sys_open(U("/f"), O_RDWR_, 0);
	long big = sys_open(U("/d/f"), O_RDWR_ | O_LARGEFILE_, 0);
	ASSERT_GE(ro, 0);
	ASSERT_GE(rw, 0);
	ASSERT_GE(big, 0);

	const std::vector<Case> cases = {
		{ "truncate a dir", [] { return sys_truncate(U("/d"), 0); }, -EISDIR_ },
		{ "truncate a fifo", [] { return sys_truncate(U("/p"), 0); }, -EINVAL_ },
		{ "negative length", [] { return sys_truncate(U("/f"), -1); }, -EINVAL_ },
		{ "ftruncate read-only", [&] { return sys_ftruncate((unsigned)ro, 0); }, -EINVAL_ },
		{ "ftruncate past 2^31-1", [&] { return sys_ftruncate((unsigned)rw, 0x80000000UL); }, -EINVAL_ },
		{ "ftruncate64 past 2^31-1", [&] { return sys_ftruncate64((unsigned)rw, 0x80000000LL); }, 0 },
		{ "large-file descriptor", [&] { return sys_ftruncate((unsigned)big, 0x80000000UL); }, 0 },
		{ "ftruncate bad fd", [] { return sys_ftruncate(99, 0); }, -EBADF_ },
		{ "hole alone", [&] { return sys_fallocate((int)rw, 0x2, 0, 10); }, -EOPNOTSUPP_ },
		{ "hole keeping size", [&] { return sys_fallocate((int)rw, 0x3, 0, 10); }, 0 },
		{ "collapse with keep", [&] { return sys_fallocate((int)rw, 0x9, 0, 10); }, -EINVAL_ },
		{ "unshare with keep", [&] { return sys_fallocate((int)rw, 0x41, 0, 10); }, 0 },
		{ "unknown mode bit", [&] { return sys_fallocate((int)rw, 0x80, 0, 10); }, -EOPNOTSUPP_ },
		{ "length 0", [&] { return sys_fallocate((int)rw, 0, 0, 0); }, -EINVAL_ },
		{ "read-only descriptor", [&] { return sys_fallocate((int)ro, 0, 0, 10); }, -EBADF_ },
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.op(), c.expect) << c.what;

	ASSERT_EQ(sys_truncate(U("/f"), 123), 0);
	EXPECT_EQ(ox_size("/f"), 123);
	ASSERT_EQ(sys_fallocate((int)rw, 0, 100, 900), 0);
	EXPECT_EQ(ox_size("/f"), 1000);
	ASSERT_EQ(ox_set_iflags("/f", IFLAG_APPEND_), 0);
	EXPECT_EQ(sys_truncate(U("/f"), 0), -EPERM_);
	EXPECT_EQ(sys_fallocate((int)rw, 0x3, 0, 10), -EPERM_);
	sys_close((unsigned)ro);
	sys_close((unsigned)rw);
	sys_close((unsigned)big);
}

TEST_F(Ops, SizeLimits)
{
	// Growing past the file-size limit raises SIGXFSZ and fails; shrinking is allowed.
	ASSERT_EQ(sys_truncate(U("/f"), 500), 0);
	ox_set_fsize_limit(1000);
	EXPECT_EQ(sys_truncate(U("/f"), 1001), -EFBIG_);
	ASSERT_EQ(ox_signals()->n, 1);
	EXPECT_EQ(ox_signals()->sig[0].signo, 25);
	EXPECT_EQ(ox_size("/f"), 500);
	EXPECT_EQ(sys_truncate(U("/f"), 1000), 0);
	EXPECT_EQ(sys_truncate(U("/f"), 10), 0);
	ox_set_fsize_limit(~0UL);
	EXPECT_EQ(ox_signals()->n, 1);
}

TEST_F(Ops, ByteAccountingCarries)
{
	unsigned long blocks;
	unsigned int bytes;

	ox_add_bytes(2, 400, 700, false, &blocks, &bytes);
	EXPECT_EQ(blocks, 4u);
	EXPECT_EQ(bytes, 76u);
	ox_add_bytes(4, 76, 700, true, &blocks, &bytes);
	EXPECT_EQ(blocks, 2u);
	EXPECT_EQ(bytes, 400u);
}

TEST_F(Ops, AccessAndWorkingDirectory)
{
	ASSERT_EQ(sys_mknod(U("/d/c"), S_IFCHR_ | 0666, 0x0103), 0);
	ASSERT_EQ(ox_mount("/d", "/e", 1), 0);
	EXPECT_EQ(sys_access(U("/e/f"), 2), -EROFS_);
	EXPECT_EQ(sys_access(U("/e/c"), 2), 0);
	EXPECT_EQ(sys_access(U("/e/f"), 4), 0);
	EXPECT_EQ(sys_access(U("/f"), 8), -EINVAL_);
	// The check uses the real ids: an unprivileged real user is refused.
	ox_set_ids(9, 9);
	EXPECT_EQ(sys_access(U("/f"), 2), -EACCES_);
	ox_set_ids(0, 0);

	EXPECT_EQ(sys_chdir(U("/f")), -ENOTDIR_);
	long dfd = sys_open(U("/d"), O_PATH_ | O_DIRECTORY_, 0);
	long ffd = sys_open(U("/f"), O_RDONLY_, 0);
	ASSERT_GE(dfd, 0);
	EXPECT_EQ(sys_fchdir((unsigned)ffd), -ENOTDIR_);
	EXPECT_EQ(sys_fchdir((unsigned)dfd), 0);
	EXPECT_EQ(ox_ino("f"), ox_ino("/d/f"));
	sys_close((unsigned)dfd);
	sys_close((unsigned)ffd);
}

} // namespace
