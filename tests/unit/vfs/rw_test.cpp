// The read, write and seek system calls over memfs files: positions, every
// seek origin, EOVERFLOW leaving the position alone, vectors, positional
// transfers, per-call flags and the task's I/O counters.
#include <cstring>
#include <string>

#include "fixture.h"

constexpr long EINVAL_ = -22, ESPIPE_ = -29, EOVERFLOW_ = -75, ENXIO_ = -6, EOPNOTSUPP_ = -95,
	       EBADF_ = -9;

class ReadWrite : public Vfs, public ::testing::WithParamInterface<int> {
protected:
	dentry *f = nullptr;
	int fd = -1;

	void SetUp() override
	{
		Vfs::SetUp();
		f = vfx_create(root, "data", false);
		fd = vfx_open(f, O_RDWR_, GetParam());
		ASSERT_GE(fd, 0);
	}

	void TearDown() override
	{
		vfx_dput(f);
		Vfs::TearDown();
	}

	std::string read_at(long long pos, size_t n)
	{
		std::string s(n, '\0');
		long got = sys_pread64((unsigned)fd, s.data(), n, pos);
		s.resize(got < 0 ? 0 : (size_t)got);
		return s;
	}
};

TEST_P(ReadWrite, ReadAndWriteMoveThePositionPositionalOnesDoNot)
{
	EXPECT_EQ(sys_write((unsigned)fd, "hello world", 11), 11);
	file *file = vfx_fd_file((unsigned)fd);
	EXPECT_EQ(vfx_pos(file), 11);
	EXPECT_EQ(sys_pwrite64((unsigned)fd, "W", 1, 6), 1);
	EXPECT_EQ(vfx_pos(file), 11);
	EXPECT_EQ(read_at(0, 64), "hello World");
	EXPECT_EQ(sys_pread64((unsigned)fd, nullptr, 1, -1), EINVAL_);

	char buf[8] = {};
	EXPECT_EQ(sys_lseek((unsigned)fd, 6, SEEK_SET_), 6);
	EXPECT_EQ(sys_read((unsigned)fd, buf, 5), 5);
	EXPECT_EQ(std::string(buf, 5), "World");
	EXPECT_EQ(sys_read((unsigned)fd, buf, 5), 0); // end of file
	EXPECT_EQ(vfx_pos(file), 11);
	EXPECT_EQ(sys_read(99, buf, 1), EBADF_);
}

TEST_P(ReadWrite, CountsAreCheckedAndCapped)
{
	char buf[4];
	EXPECT_EQ(sys_read((unsigned)fd, buf, 0x80000000u), EINVAL_);
	EXPECT_EQ(sys_write((unsigned)fd, buf, 0xFFFFFFFFu), EINVAL_);
	// A count below 2^31 is shortened to the cap, which the file then trims.
	ASSERT_EQ(sys_write((unsigned)fd, "abcd", 4), 4);
	EXPECT_EQ(sys_pread64((unsigned)fd, buf, 0x7FFFFFFFu, 0), 4);
}

TEST_P(ReadWrite, SeekOriginsAndTheirLimits)
{
	ASSERT_EQ(sys_write((unsigned)fd, "0123456789", 10), 10);
	struct {
		long offset;
		unsigned int whence;
		long want;
	} cases[] = {
		{3, SEEK_SET_, 3},   {2, SEEK_CUR_, 5},  {0, SEEK_CUR_, 5},  {-4, SEEK_END_, 6},
		{4, SEEK_DATA_, 4},  {10, SEEK_DATA_, ENXIO_}, {-1, SEEK_DATA_, ENXIO_},
		{2, SEEK_HOLE_, 10}, {10, SEEK_HOLE_, ENXIO_}, {-20, SEEK_CUR_, EINVAL_},
		{0, 5, EINVAL_},
	};
	for (auto &c : cases)
		EXPECT_EQ(sys_lseek((unsigned)fd, c.offset, c.whence), c.want)
			<< c.offset << " whence " << c.whence;
	// Failed seeks left the last good position.
	EXPECT_EQ(sys_lseek((unsigned)fd, 0, SEEK_CUR_), 10);
}

TEST_P(ReadWrite, AnOverflowingSeekFailsWithoutMovingThePosition)
{
	file *file = vfx_fd_file((unsigned)fd);
	ASSERT_EQ(sys_lseek((unsigned)fd, 100, SEEK_SET_), 100);
	vfx_set_version(file, 7);

	// 2^31 from the current position does not fit the 32-bit result.
	EXPECT_EQ(sys_lseek((unsigned)fd, 0x7FFFFFFF, SEEK_CUR_), EOVERFLOW_);
	EXPECT_EQ(vfx_pos(file), 100);
	EXPECT_EQ(vfx_version(file), 7u);

	// The 64-bit call reaches it.
	long long result = 0;
	EXPECT_EQ(sys_llseek((unsigned)fd, 1, 0, &result, SEEK_SET_), 0);
	EXPECT_EQ(result, 1LL << 32);
	EXPECT_EQ(vfx_pos(file), 1LL << 32);
	EXPECT_EQ(vfx_version(file), 0u); // a real move resets it
	EXPECT_EQ(sys_llseek((unsigned)fd, 0, 0, &result, 9), EINVAL_);
}

TEST_P(ReadWrite, VectorsFillAndDrainSegmentsInOrder)
{
	char a[] = "abc", b[] = "", c[] = "defgh";
	host_iovec out[] = {{a, 3}, {b, 0}, {c, 5}};
	EXPECT_EQ(sys_writev((unsigned)fd, out, 3), 8);
	EXPECT_EQ(read_at(0, 64), "abcdefgh");

	char x[2], y[4], z[8];
	host_iovec in[] = {{x, 2}, {y, 4}, {z, 8}};
	ASSERT_EQ(sys_lseek((unsigned)fd, 1, SEEK_SET_), 1);
	EXPECT_EQ(sys_readv((unsigned)fd, in, 3), 7);
	EXPECT_EQ(std::string(x, 2), "bc");
	EXPECT_EQ(std::string(y, 4), "defg");
	EXPECT_EQ(z[0], 'h');
	EXPECT_EQ(sys_lseek((unsigned)fd, 0, SEEK_CUR_), 8);

	EXPECT_EQ(sys_readv((unsigned)fd, in, 0), 0);
	EXPECT_EQ(sys_readv((unsigned)fd, in, 1025), EINVAL_);
	host_iovec bad[] = {{x, 0x80000000u}};
	EXPECT_EQ(sys_readv((unsigned)fd, bad, 1), EINVAL_);
}

TEST_P(ReadWrite, PositionalVectorsAndPerCallFlags)
{
	char a[] = "xyz";
	host_iovec v[] = {{a, 3}};
	// Position -1 means the file position, which moves; others leave it.
	EXPECT_EQ(sys_pwritev2((unsigned)fd, v, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0), 3);
	EXPECT_EQ(sys_pwritev2((unsigned)fd, v, 1, 10, 0, 0), 3);
	EXPECT_EQ(sys_lseek((unsigned)fd, 0, SEEK_CUR_), 3);
	EXPECT_EQ(sys_pwritev2((unsigned)fd, v, 1, 0xFFFFFFFEu, 0xFFFFFFFFu, 0), EINVAL_);
	EXPECT_EQ(sys_preadv2((unsigned)fd, v, 1, 0, 0, 0x20), EOPNOTSUPP_);
	EXPECT_EQ(sys_preadv2((unsigned)fd, v, 1, 0, 0, 0x8), EOPNOTSUPP_); // no-wait is not offered
	// Plain operations take the high-priority hint only.
	long dsync = sys_preadv2((unsigned)fd, v, 1, 0, 0, 0x2);
	EXPECT_EQ(dsync, GetParam() == 1 ? 3 : EOPNOTSUPP_);
	EXPECT_EQ(sys_preadv2((unsigned)fd, v, 1, 0, 0, 0x1), 3);
}

TEST_P(ReadWrite, TheTaskCountsCallsAndBytes)
{
	unsigned long long r = vfx_rchar(), w = vfx_wchar(), cr = vfx_syscr(), cw = vfx_syscw();
	char buf[16];
	ASSERT_EQ(sys_write((unsigned)fd, "12345", 5), 5);
	ASSERT_EQ(sys_pread64((unsigned)fd, buf, sizeof(buf), 0), 5);
	ASSERT_EQ(sys_read((unsigned)fd, buf, sizeof(buf)), 0); // at the end: a call, no bytes
	host_iovec v[] = {{buf, 2}};
	ASSERT_EQ(sys_readv(99, v, 1), EBADF_); // the vector calls count failures too
	EXPECT_EQ(vfx_wchar() - w, 5u);
	EXPECT_EQ(vfx_rchar() - r, 5u);
	EXPECT_EQ(vfx_syscw() - cw, 1u);
	EXPECT_EQ(vfx_syscr() - cr, 3u);
}

INSTANTIATE_TEST_SUITE_P(PlainAndIterator, ReadWrite, ::testing::Values(0, 1));

TEST_F(Vfs, DefaultSeekAppliesNoMaximumAndRefusesNegativePositions)
{
	dentry *f = vfx_create(root, "d", false);
	int fd = vfx_open(f, O_RDWR_, 2);
	long long result = 0;
	EXPECT_EQ(sys_llseek((unsigned)fd, 1u << 30, 0, &result, SEEK_SET_), 0);
	EXPECT_EQ(result, 1LL << 62);
	EXPECT_EQ(sys_lseek((unsigned)fd, -1, SEEK_SET_), EINVAL_);
	EXPECT_EQ(sys_lseek((unsigned)fd, -1, SEEK_DATA_), EINVAL_); // signed: -1 lies before the end
	vfx_dput(f);
}
