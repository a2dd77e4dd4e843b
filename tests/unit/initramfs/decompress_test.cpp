// The decompressors through their common interface, over streams made by
// the real tools and altered ones: method detection, concatenation, the
// checks of trailers and checksums, and the formats' limits.
#include <gtest/gtest.h>

#include <string>

#include "archive.h"
#include "initramfs_api.h"

namespace {

std::string output, first_error;

long collect(void *buf, unsigned long len)
{
	output.append(static_cast<char *>(buf), len);
	return len;
}

void record(const char *msg)
{
	if (first_error.empty())
		first_error = msg;
}

struct Result {
	int ret;
	long pos;
};

// Runs fn over the whole of in, output to collect.
Result run(decompress_fn fn, std::string in)
{
	output.clear();
	first_error.clear();
	long pos = -1;
	int ret = fn(reinterpret_cast<unsigned char *>(in.data()), in.size(), nullptr, collect,
		     nullptr, &pos, record);
	return {ret, pos};
}

// Feeds in through a fill function in chunks of `chunk` bytes.
std::string fill_src;
size_t fill_at, fill_chunk;
long feed(void *buf, unsigned long size)
{
	size_t n = std::min<size_t>({size, fill_chunk, fill_src.size() - fill_at});
	memcpy(buf, fill_src.data() + fill_at, n);
	fill_at += n;
	return n;
}

TEST(Decompress, MethodIsChosenByTheFirstTwoBytes)
{
	struct {
		std::string bytes;
		const char *name;
		decompress_fn fn;
	} cases[] = {
		{"\x1f\x8b", "gzip", gunzip},	     {"\x1f\x9e", "gzip", gunzip},
		{"BZh", "bzip2", bunzip2},	     {std::string("\x5d\0\0", 3), "lzma", unlzma},
		{"\xfd" "7zXZ", "xz", unxz},	     {"\x89LZO", "lzo", unlzo},
		{"\x02\x21\x4c\x18", "lz4", unlz4},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		const char *name = nullptr;
		auto in = reinterpret_cast<const unsigned char *>(c.bytes.data());
		EXPECT_EQ(decompress_method(in, c.bytes.size(), &name), c.fn);
		EXPECT_STREQ(name, c.name);
	}
	const char *name = "unset";
	EXPECT_EQ(decompress_method(reinterpret_cast<const unsigned char *>("\x1f"), 1, &name),
		  nullptr);
	EXPECT_EQ(name, nullptr);
	name = "unset";
	EXPECT_EQ(decompress_method(reinterpret_cast<const unsigned char *>("PK"), 2, &name), nullptr);
	EXPECT_EQ(name, nullptr);
}

TEST(Decompress, EveryDecoderReadsTheToolsOutputAndReportsItsLength)
{
	std::string cpio = fixture("tree.cpio");
	struct {
		const char *file;
		decompress_fn fn;
	} cases[] = {
		{"tree.cpio.gz", gunzip},   {"tree.cpio.bz2", bunzip2}, {"tree.cpio.xz", unxz},
		{"tree.cpio.lzma", unlzma}, {"tree.cpio.lz4", unlz4},	{"tree.cpio.lzo", unlzo},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.file);
		std::string in = fixture(c.file);
		// Trailing bytes after the stream are left for the caller.
		Result r = run(c.fn, in + std::string(8, '\0'));
		EXPECT_EQ(r.ret, 0);
		EXPECT_EQ(first_error, "");
		EXPECT_TRUE(output == cpio);
		EXPECT_EQ(r.pos, (long)in.size());
	}
}

TEST(Decompress, GzipHeaderPartsAreSkippedAndTheTrailerChecked)
{
	std::string gz = fixture("hello.gz");
	ASSERT_EQ(gz[3] & 0x08, 0x08); // gzip stores the file name
	EXPECT_EQ(run(gunzip, gz).ret, 0);
	EXPECT_EQ(output, "hello");

	// An extra field, a comment and a header CRC, inserted after the fixed header.
	std::string extra = gz.substr(0, 10);
	extra[3] |= 0x04 | 0x10 | 0x02;
	extra += std::string("\x04\x00" "abcd", 6) + gz.substr(10, gz.find('\0', 10) + 1 - 10) +
		 std::string("a comment\0", 10) + "HC" + gz.substr(gz.find('\0', 10) + 1);
	Result r = run(gunzip, extra);
	EXPECT_EQ(r.ret, 0);
	EXPECT_EQ(output, "hello");
	EXPECT_EQ(r.pos, (long)extra.size());

	struct {
		size_t from_end;
		const char *message;
	} cases[] = {{8, "crc error"}, {1, "length error"}};
	for (auto &c : cases) {
		SCOPED_TRACE(c.message);
		std::string bad = gz;
		bad[bad.size() - c.from_end] ^= 0x40;
		EXPECT_EQ(run(gunzip, bad).ret, -1);
		EXPECT_EQ(first_error, c.message);
	}
	EXPECT_EQ(run(gunzip, gz.substr(0, gz.size() - 3)).ret, -1);
	EXPECT_EQ(first_error, "read error");
	std::string deflate64 = gz;
	deflate64[2] = 9;
	EXPECT_EQ(run(gunzip, deflate64).ret, -1);
	EXPECT_EQ(first_error, "Not a gzip file");
}

TEST(Decompress, FillFunctionsFeedTheDecodersPieceByPiece)
{
	std::string cpio = fixture("tree.cpio");
	for (decompress_fn fn : {gunzip, bunzip2, unxz, unlzma}) {
		const char *name;
		fill_src = fixture(fn == gunzip	   ? "tree.cpio.gz"
				   : fn == bunzip2 ? "tree.cpio.bz2"
				   : fn == unxz	   ? "tree.cpio.xz"
						   : "tree.cpio.lzma");
		decompress_method(reinterpret_cast<const unsigned char *>(fill_src.data()), 2, &name);
		SCOPED_TRACE(name);
		fill_at = 0;
		fill_chunk = 7;
		output.clear();
		first_error.clear();
		EXPECT_EQ(fn(nullptr, 0, feed, collect, nullptr, nullptr, record), 0);
		EXPECT_TRUE(output == cpio);
	}
}

TEST(Decompress, Bzip2StreamsStopAtTheirEndAndCheckTheirCrcs)
{
	std::string one = fixture("hello.bz2");
	Result r = run(bunzip2, fixture("hello2.bz2"));
	EXPECT_EQ(r.ret, 0);
	EXPECT_EQ(output, "hello");
	EXPECT_EQ(r.pos, (long)one.size());

	// "BZh9" and the end-of-stream magic with a stream CRC of 0: no output.
	EXPECT_EQ(run(bunzip2, std::string("BZh9\x17\x72\x45\x38\x50\x90\0\0\0\0", 14)).ret, 0);
	EXPECT_EQ(output, "");
	EXPECT_EQ(run(bunzip2, std::string("BZh0\x17\x72\x45\x38\x50\x90\0\0\0\0", 14)).ret, -2);

	// The block CRC follows the 4-byte header and the 6-byte block magic.
	std::string bad = one;
	bad[12] ^= 1;
	EXPECT_EQ(run(bunzip2, bad).ret, -1);
	EXPECT_EQ(first_error, "Data integrity error when decompressing.");
	// Cut inside the block.
	EXPECT_EQ(run(bunzip2, one.substr(0, 20)).ret, -3);
}

TEST(Decompress, LzmaHeaderSizeAndCorruption)
{
	std::string lz = fixture("hello.lzma");
	ASSERT_EQ((unsigned char)lz[0], 0x5d);
	EXPECT_EQ(run(unlzma, lz).ret, 0); // unknown size: up to the end marker
	EXPECT_EQ(output, "hello");

	// A known size stops the output exactly there.
	std::string sized = lz;
	sized[5] = 3;
	for (int i = 6; i < 13; i++)
		sized[i] = 0;
	EXPECT_EQ(run(unlzma, sized).ret, 0);
	EXPECT_EQ(output, "hel");

	std::string bad = lz;
	bad[0] = (char)225;
	EXPECT_EQ(run(unlzma, bad).ret, -1);
	EXPECT_EQ(first_error, "bad header");

	EXPECT_EQ(run(unlzma, lz.substr(0, 16)).ret, -1);
	EXPECT_EQ(first_error, "unexpected EOF");
}

TEST(Decompress, LzmaMatchBeforeTheStartIsCorrupt)
{
	// Every probability starts at one half, so a code of all ones decodes
	// as 1-bits: a match (is-match 1, is-rep 0) at position 0.
	std::string s("\x5d\x00\x00\x01\x00\xff\xff\xff\xff\xff\xff\xff\xff", 13);
	s += std::string("\x00\xff\xff\xff\xff", 5) + std::string(64, '\xff');
	EXPECT_EQ(run(unlzma, s).ret, -1);
	EXPECT_EQ(first_error, "LZMA data is corrupt");
}

TEST(Decompress, Lz4ConcatenatedStreamsDecodeAsOne)
{
	Result r = run(unlz4, fixture("hello2.lz4"));
	EXPECT_EQ(r.ret, 0);
	EXPECT_EQ(output, "hellohello");
	EXPECT_EQ(r.pos, (long)fixture("hello2.lz4").size());
	EXPECT_EQ(run(unlz4, "\x02\x21\x4c\x19xxxx").ret, -1);
	EXPECT_EQ(first_error, "invalid header");
}

TEST(Decompress, LzoStoredBlockIsCopiedAndChecksumsChecked)
{
	std::string lzo = fixture("hello.lzo");
	Result r = run(unlzo, lzo);
	EXPECT_EQ(r.ret, 0);
	EXPECT_EQ(output, "hello");
	EXPECT_EQ(r.pos, (long)lzo.size());

	// The block: lengths (8 bytes) and the data's Adler-32 before "hello"
	// and the end word.
	size_t data = lzo.size() - 4 - 5;
	ASSERT_EQ(lzo.substr(data, 5), "hello");
	std::string bad_sum = lzo, bad_data = lzo;
	bad_sum[data - 1] ^= 1;
	bad_data[data] = 'j';
	for (const std::string &bad : {bad_sum, bad_data}) {
		EXPECT_EQ(run(unlzo, bad).ret, -1);
		EXPECT_EQ(first_error, "checksum error");
	}
	std::string bad_magic = lzo;
	bad_magic[1] = 'X';
	EXPECT_EQ(run(unlzo, bad_magic).ret, -1);
	EXPECT_EQ(first_error, "invalid header");
}

TEST(Decompress, XzUnsupportedFilterIsAnOptionsError)
{
	EXPECT_EQ(run(unxz, fixture("hello-delta.xz")).ret, -1);
	EXPECT_EQ(first_error,
		  "Input was encoded with settings that are not supported by this XZ decoder");
	EXPECT_EQ(run(unxz, std::string("\xfd" "7zXY\0\0\x01\0\0\0\0", 12)).ret, -1);
	EXPECT_EQ(first_error, "Input is not in the XZ format (wrong magic bytes)");
}

TEST(Decompress, WholeOutputIntoOneBuffer)
{
	std::string cpio = fixture("tree.cpio");
	for (const char *file : {"tree.cpio.gz", "tree.cpio.bz2", "tree.cpio.xz", "tree.cpio.lz4",
				 "tree.cpio.lzo"}) {
		SCOPED_TRACE(file);
		std::string in = fixture(file);
		std::string out(cpio.size() + 4096, '\0');
		const char *name;
		decompress_fn fn =
			decompress_method(reinterpret_cast<const unsigned char *>(in.data()), 2, &name);
		first_error.clear();
		EXPECT_EQ(fn(reinterpret_cast<unsigned char *>(in.data()), in.size(), nullptr,
			     nullptr, reinterpret_cast<unsigned char *>(out.data()), nullptr, record),
			  0);
		EXPECT_TRUE(out.substr(0, cpio.size()) == cpio);
	}
}

} // namespace
