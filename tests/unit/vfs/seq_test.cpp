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

// The number helpers: widths, fills, the most negative value, delimiters,
// and the overflow of an output that does not fit whole.
TEST(SeqNumbers, TextAndOverflow)
{
	const long long min = (long long)(1ULL << 63);
	struct Row {
		int kind;
		long long v;
		unsigned width;
		const char *delimiter;
		size_t size;
		const char *want; // nullptr: overflowed
	} rows[] = {
		{0, 7, 3, nullptr, 64, "  7"},
		{0, 1234567890123ULL, 0, " ", 64, " 1234567890123"},
		{0, 42, 0, ", ", 64, ", 42"},
		{0, 12345, 0, nullptr, 5, nullptr}, // needs a byte beyond the digits
		{0, 12345, 0, nullptr, 6, "12345"},
		{0, 1, 8, nullptr, 8, nullptr},
		{1, -5, 0, " ", 64, " -5"},
		{1, 9, 0, nullptr, 3, nullptr}, // count + 3 < size before the delimiter
		{1, 9, 0, nullptr, 4, "9"},
		{1, min, 0, nullptr, 64, "-9223372036854775808"},
		{1, -123456, 0, ":", 64, ":-123456"},
		{2, 7, 3, nullptr, 64, "007"},
		{2, 0, 0, nullptr, 64, "0"},
		{2, 0xdeadbeefcafeULL, 2, " ", 64, " deadbeefcafe"},
		{2, -1, 0, nullptr, 64, "ffffffffffffffff"},
		{2, 0xabc, 0, nullptr, 3, "abc"}, // hex may take the last byte
		{2, 0xabcd, 0, nullptr, 3, nullptr},
	};
	for (const Row &r : rows) {
		char buf[64];
		size_t n = vfx_seq_number(buf, r.size, r.delimiter, r.kind, r.v, r.width);
		if (!r.want) {
			EXPECT_EQ(n, r.size) << "kind " << r.kind << " value " << r.v;
			continue;
		}
		EXPECT_EQ(std::string(buf, n), r.want) << "kind " << r.kind << " value " << r.v;
	}
}

TEST(SeqNumbers, HexDumpRowsAndPrefix)
{
	char buf[512];
	size_t n = vfx_seq_number(buf, sizeof(buf), "d ", 3, 20, 20);
	// A row size of 20 becomes 16: two rows, each after its offset.
	EXPECT_EQ(std::string(buf, n), "d 00000000: 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66  0123456789abcdef\n"
				       "d 00000010: 67 68 69 6a                                      ghij\n");
	EXPECT_EQ(vfx_seq_number(buf, sizeof(buf), "", 3, 0, 16), 0u);
	// The second row does not fit: the dump ends overflowed.
	EXPECT_EQ(vfx_seq_number(buf, 100, "", 3, 32, 16), 100u);
}
