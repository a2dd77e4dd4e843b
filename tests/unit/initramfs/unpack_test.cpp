// The unpacker over the in-memory tree: archives from cpio and the
// compressors, and hand-made ones for links, overwrites, long names and
// malformed input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive.h"
#include "fake_vfs_test.h"
#include "initramfs_api.h"

namespace {

constexpr unsigned S_IFMT_ = 0170000, S_IFDIR_ = 0040000, S_IFREG_ = 0100000,
		   S_IFLNK_ = 0120000, S_IFCHR_ = 0020000, S_IFIFO_ = 0010000;

class Unpack : public ::testing::Test {
protected:
	void SetUp() override { fakefs::reset(); }
	void TearDown() override { EXPECT_EQ(fakefs::open_files(), 0); }
};

// The tree make_fixtures.sh archives, as the unpacker must leave it.
void expect_fixture_tree()
{
	fakefs::Info d = fakefs::stat("d");
	ASSERT_TRUE(d.exists);
	EXPECT_EQ(d.mode & S_IFMT_, S_IFDIR_);
	// Set after the files inside it were created.
	EXPECT_EQ(d.mtime, 2000000);
	EXPECT_EQ(fakefs::list("d"), (std::vector<std::string>{"a", "big", "h1", "h2", "p", "s"}));

	fakefs::Info a = fakefs::stat("d/a");
	EXPECT_EQ(a.mode & S_IFMT_, S_IFREG_);
	EXPECT_EQ(a.data, "alpha\n");
	EXPECT_EQ(a.mtime, 1000000);
	EXPECT_EQ(fakefs::stat("d/big").data, std::string(70000, 'z'));

	fakefs::Info h1 = fakefs::stat("d/h1"), h2 = fakefs::stat("d/h2");
	EXPECT_EQ(h1.inode, h2.inode);
	EXPECT_EQ(h1.nlink, 2u);
	EXPECT_EQ(h1.data, "shared\n");

	fakefs::Info s = fakefs::stat("d/s");
	EXPECT_EQ(s.mode & S_IFMT_, S_IFLNK_);
	EXPECT_EQ(s.data, "a");
	EXPECT_EQ(s.mtime, 1000000);
	EXPECT_EQ(fakefs::stat("d/p").mode & S_IFMT_, S_IFIFO_);
}

TEST_F(Unpack, EveryMethodGivesTheSameTree)
{
	for (const char *name : {"tree.cpio", "tree.cpio.gz", "tree.cpio.bz2", "tree.cpio.xz",
				 "tree.cpio.lzma", "tree.cpio.lz4", "tree.cpio.lzo"}) {
		SCOPED_TRACE(name);
		fakefs::reset();
		EXPECT_EQ(unpack(fixture(name)), "");
		expect_fixture_tree();
	}
}

TEST_F(Unpack, PlainArchiveAfterCompressedOneOverwritesItsFile)
{
	EXPECT_EQ(unpack(fixture("mixed.img")), "");
	EXPECT_EQ(fakefs::stat("d/a").data, "rewritten\n");
	EXPECT_EQ(fakefs::stat("d/big").data.size(), 70000u);
}

TEST_F(Unpack, NulPaddingBetweenArchivesIsSkipped)
{
	std::string first = Newc().file("one", "1").bytes();
	std::string second = Newc().file("two", "2").bytes();
	EXPECT_EQ(unpack(first + std::string(512, '\0') + second + std::string(7, '\0')), "");
	EXPECT_EQ(fakefs::stat("one").data, "1");
	EXPECT_EQ(fakefs::stat("two").data, "2");
}

TEST_F(Unpack, OldFormatArchiveIsRefusedWithItsMessage)
{
	EXPECT_EQ(unpack(fixture("old.cpio")), "incorrect cpio method used: use -H newc option");
	EXPECT_FALSE(fakefs::stat("d").exists);
}

TEST_F(Unpack, BuiltInArchiveHoldsTheConsoleNode)
{
	EXPECT_EQ(__irf_end - __irf_start, 512);
	EXPECT_EQ(unpack(std::string(__irf_start, __irf_end - __irf_start)), "");
	fakefs::Info dev = fakefs::stat("dev"), console = fakefs::stat("dev/console"),
		     root = fakefs::stat("root");
	EXPECT_EQ(dev.mode, S_IFDIR_ | 0755);
	EXPECT_EQ(console.mode, S_IFCHR_ | 0600);
	EXPECT_EQ(console.rdev, (5u << 20) | 1);
	EXPECT_EQ(root.mode, S_IFDIR_ | 0700);
	for (const fakefs::Info *i : {&dev, &console, &root}) {
		EXPECT_EQ(i->uid, 0u);
		EXPECT_EQ(i->gid, 0u);
	}
}

TEST_F(Unpack, DeviceNodesGetTheirNumberOwnerAndTime)
{
	Member m;
	m.name = "tty";
	m.mode = 0020620;
	m.rmajor = 4;
	m.rminor = 300; // above 255: the encoding's high minor bits
	m.uid = 7;
	m.gid = 5;
	m.mtime = 1234;
	EXPECT_EQ(unpack(Newc().add(m).bytes()), "");
	fakefs::Info tty = fakefs::stat("tty");
	EXPECT_EQ(tty.mode, 0020620u);
	EXPECT_EQ(tty.rdev, (4u << 20) | 300);
	EXPECT_EQ(tty.uid, 7u);
	EXPECT_EQ(tty.gid, 5u);
	EXPECT_EQ(tty.mtime, 1234);
}

TEST_F(Unpack, SecondHardLinkWritesIntoTheSharedFileWithoutTruncating)
{
	Member first, second;
	first.name = "x";
	first.ino = 9;
	first.nlink = 2;
	first.data = "0123456789";
	second = first;
	second.name = "y";
	second.data = "ab";
	EXPECT_EQ(unpack(Newc().add(first).add(second).bytes()), "");
	fakefs::Info x = fakefs::stat("x"), y = fakefs::stat("y");
	EXPECT_EQ(x.inode, y.inode);
	EXPECT_EQ(x.nlink, 2u);
	// Written from the start, then cut to the second entry's length.
	EXPECT_EQ(x.data, "ab");
}

TEST_F(Unpack, LinkRecordsDoNotOutliveTheirArchive)
{
	Member m;
	m.name = "x";
	m.ino = 9;
	m.nlink = 2;
	m.data = "first";
	std::string one = Newc().add(m).bytes();
	m.name = "y";
	m.data = "second";
	std::string two = Newc().add(m).bytes();
	EXPECT_EQ(unpack(one + two), "");
	EXPECT_NE(fakefs::stat("x").inode, fakefs::stat("y").inode);
	EXPECT_EQ(fakefs::stat("x").data, "first");
	EXPECT_EQ(fakefs::stat("y").data, "second");
}

TEST_F(Unpack, ObjectOfAnotherTypeIsReplacedAndSameTypeKept)
{
	Newc first;
	first.file("f", "file").dir("d").file("d/inner", "i").symlink("l", "f").dir("keep", 040700);
	ASSERT_EQ(unpack(first.bytes()), "");

	Newc second;
	second.dir("f")			  // a file becomes a directory
		.file("l", "now a file")  // a link becomes a file; its target is untouched
		.dir("keep", 040751);	  // an existing directory gets the new mode
	Member m;
	m.name = "d"; // a non-empty directory cannot be removed: the file is not made
	m.data = "x";
	second.add(m);
	EXPECT_EQ(unpack(second.bytes()), "");

	EXPECT_EQ(fakefs::stat("f").mode & S_IFMT_, S_IFDIR_);
	EXPECT_EQ(fakefs::stat("l").mode & S_IFMT_, S_IFREG_);
	EXPECT_EQ(fakefs::stat("l").data, "now a file");
	EXPECT_EQ(fakefs::stat("keep").mode, S_IFDIR_ | 0751);
	EXPECT_EQ(fakefs::stat("d").mode & S_IFMT_, S_IFDIR_);
	EXPECT_EQ(fakefs::stat("d/inner").data, "i");
}

TEST_F(Unpack, RegularFileIsRewrittenWhole)
{
	ASSERT_EQ(unpack(Newc().file("f", "a long first version").bytes()), "");
	EXPECT_EQ(unpack(Newc().file("f", "short").bytes()), "");
	EXPECT_EQ(fakefs::stat("f").data, "short");
}

// An earlier member must not turn a later one's write into a write to
// another file: a hard link made to a name that has since become a
// symbolic link is not written through.
TEST_F(Unpack, WritesNeverFollowAMemberSymbolicLink)
{
	fakefs::put_file("victim", "precious");
	Member first, second;
	first.name = "a";
	first.ino = 5;
	first.nlink = 2;
	second = first;
	second.name = "b";
	second.data = "EVIL";
	Newc n;
	n.add(first).symlink("a", "victim").add(second);
	EXPECT_EQ(unpack(n.bytes()), "");
	EXPECT_EQ(fakefs::stat("victim").data, "precious");
	EXPECT_EQ(fakefs::stat("a").mode & S_IFMT_, S_IFLNK_);
}

TEST_F(Unpack, DirectoryKeepsItsTimeAfterFilesAreMadeInside)
{
	Newc n;
	n.dir("top", 040755, 4242).dir("top/sub", 040755, 77).file("top/sub/f", "x");
	EXPECT_EQ(unpack(n.bytes()), "");
	EXPECT_EQ(fakefs::stat("top").mtime, 4242);
	EXPECT_EQ(fakefs::stat("top/sub").mtime, 77);
}

TEST_F(Unpack, NameAndTargetLengthLimits)
{
	// A name of 4,096 bytes with its NUL is made; 4,097 is skipped, and the
	// archive goes on after it.
	std::string path;
	Newc n;
	while (path.size() + 201 < 4000) {
		path += (path.empty() ? "" : "/") + std::string(200, 'd');
		n.dir(path);
	}
	std::string fits = path + "/" + std::string(4095 - path.size() - 1, 'f');
	std::string over = path + "/" + std::string(4096 - path.size() - 1, 'g');
	ASSERT_EQ(fits.size(), 4095u);
	ASSERT_EQ(over.size(), 4096u);
	n.file(fits, "in").file(over, "out").file("after", "yes");
	// A symbolic link's target of 4,096 bytes is made, one longer skipped.
	n.symlink("t4096", std::string(4096, 't')).symlink("t4097", std::string(4097, 't'));
	EXPECT_EQ(unpack(n.bytes()), "");
	EXPECT_EQ(fakefs::stat(fits).data, "in");
	EXPECT_FALSE(fakefs::stat(over).exists);
	EXPECT_EQ(fakefs::stat("after").data, "yes");
	EXPECT_EQ(fakefs::stat("t4096").data, std::string(4096, 't'));
	EXPECT_FALSE(fakefs::stat("t4097").exists);
}

TEST_F(Unpack, NameWithoutItsNulIsSkipped)
{
	for (bool symlink : {false, true}) {
		SCOPED_TRACE(symlink ? "symlink" : "file");
		fakefs::reset();
		Member m;
		m.name = "bad";
		m.namesize = 4; // "badx": no terminating NUL within the name size
		m.mode = symlink ? 0120777 : 0100644;
		m.data = "target";
		// With the name last in its buffer, reading past it would run off the end.
		std::string a = Newc().add(m).file("good", "ok").bytes();
		EXPECT_EQ(unpack(a), "");
		EXPECT_EQ(fakefs::list(""), (std::vector<std::string>{"good"}));
	}
}

TEST_F(Unpack, WritesRetryInterruptionsAndReportShortOnes)
{
	std::string a = Newc().file("f", "payload").bytes();
	fakefs::inject_writes({-4 /* EINTR */, -11 /* EAGAIN */, 3});
	EXPECT_EQ(unpack(a), "");
	EXPECT_EQ(fakefs::stat("f").data, "payload");

	fakefs::reset();
	fakefs::inject_writes({3, 0});
	EXPECT_EQ(unpack(a), "write error");
}

// Malformed input: the first error is the one reported, and what came
// before it stays.
TEST_F(Unpack, MalformedInputReportsTheFirstError)
{
	std::string good = Newc().file("kept", "k").bytes();
	std::string gz = fixture("tree.cpio.gz");
	struct {
		const char *what;
		std::string input;
		const char *message;
	} cases[] = {
		{"no magic", good + "0707XX" + std::string(104, '0'), "no cpio magic"},
		{"junk byte", good + "\x01", "junk in compressed archive"},
		{"misaligned padding", good + std::string(3, '\0') + "X", "broken padding"},
		{"compressed archive without trailer", good + fixture("notrailer.gz"),
		 "junk in compressed archive"},
		// The decoder's own message comes first, not "decompressor failed".
		{"truncated gzip", good + gz.substr(0, gz.size() / 2), "read error"},
		{"old format after a good one", good + fixture("old.cpio"),
		 "incorrect cpio method used: use -H newc option"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		fakefs::reset();
		EXPECT_EQ(unpack(c.input), c.message);
		EXPECT_EQ(fakefs::stat("kept").data, "k");
	}
}

} // namespace

namespace {

// The guest tests' kit packs a case's programs and files with the runner
// as /init: the archive it makes unpacks into that tree.
TEST_F(Unpack, GuestKitArchiveUnpacks)
{
	EXPECT_EQ(unpack(fixture("kit_sample.cpio")), "");
	fakefs::Info init = fakefs::stat("init"), hello = fakefs::stat("bin/hello");
	EXPECT_EQ(init.mode, S_IFREG_ | 0755);
	EXPECT_EQ(init.data.substr(0, 4), "\x7f" "ELF");
	EXPECT_EQ(hello.mode, S_IFREG_ | 0755);
	EXPECT_EQ(hello.data.substr(0, 4), "\x7f" "ELF");
	EXPECT_EQ(fakefs::stat("runner.list").data, "/bin/hello\n/bin/hello two words\n");
	EXPECT_EQ(fakefs::stat("etc/motd").data, "kit sample\n");
	EXPECT_EQ(init.uid, 0u);
}

} // namespace
