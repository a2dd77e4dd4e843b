// Sequential files: the same text whatever the read sizes, a record larger
// than the first buffer, skipped records, restarts and seeks.
#include <string>
#include <vector>

#include "fixture.h"

namespace {
class SeqFile : public Vfs {
protected:
	std::string big = std::string(5000, 'B') + "\n";
	std::vector<const char *> recs = {"first\n", "", big.c_str(), "second to last\n", "last\n"};
	std::string whole = std::string("first\n") + big + "second to last\nlast\n";
	int fd = -1;

	void SetUp() override
	{
		Vfs::SetUp();
		fd = vfx_seq_open(root, recs.data(), (int)recs.size());
		ASSERT_GE(fd, 0);
	}

	std::string read_all(size_t chunk)
	{
		std::string out, buf(chunk, '\0');
		long n;
		while ((n = sys_read((unsigned)fd, buf.data(), chunk)) > 0)
			out.append(buf.data(), (size_t)n);
		EXPECT_EQ(n, 0);
		return out;
	}
};
} // namespace

TEST_F(SeqFile, ByteByByteAndAllAtOnceGiveTheSameText)
{
	EXPECT_EQ(read_all(1 << 16), whole);
	// The 5001-byte record did not fit one page: the buffer doubled once.
	EXPECT_EQ(vfx_seq_bufsize((unsigned)fd), 8192u);
	ASSERT_EQ(sys_lseek((unsigned)fd, 0, SEEK_SET_), 0);
	EXPECT_EQ(read_all(1), whole);
	ASSERT_EQ(sys_lseek((unsigned)fd, 0, SEEK_SET_), 0);
	EXPECT_EQ(read_all(7), whole);
}

TEST_F(SeqFile, SequentialReadingShowsEachRecordOnce)
{
	int shows = vfx_seq_shows();
	EXPECT_EQ(read_all(3), whole);
	// The big record printed twice (once overflowing), the others once each.
	EXPECT_EQ(vfx_seq_shows() - shows, 6);
}

TEST_F(SeqFile, SeeksRegenerateTheSameBytes)
{
	std::string first = read_all(100);
	EXPECT_EQ(sys_lseek((unsigned)fd, 4000, SEEK_SET_), 4000);
	EXPECT_EQ(read_all(100), first.substr(4000));
	EXPECT_EQ(sys_lseek((unsigned)fd, -10, SEEK_CUR_), (long)first.size() - 10);
	EXPECT_EQ(read_all(4), first.substr(first.size() - 10));
	// Beyond the end: the seek works and the read finds nothing.
	EXPECT_EQ(sys_lseek((unsigned)fd, 100000, SEEK_SET_), 100000);
	char c;
	EXPECT_EQ(sys_read((unsigned)fd, &c, 1), 0);
	EXPECT_EQ(sys_lseek((unsigned)fd, -1, SEEK_SET_), -22);
	EXPECT_EQ(sys_lseek((unsigned)fd, 0, SEEK_END_), -22);
	EXPECT_EQ(sys_read((unsigned)fd, &c, 0), 0);
}
