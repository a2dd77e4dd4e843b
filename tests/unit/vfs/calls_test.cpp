// Directory reading, fcntl with signal-driven I/O, and file-system
// statistics through their system calls.
#include "ops_fixture.h"

#include <algorithm>
#include <string>

namespace {

struct Rec {
	std::string name;
	uint64_t ino;
	int64_t off;
	unsigned reclen;
	unsigned type;
};

// Parses count bytes of getdents64 records.
std::vector<Rec> parse64(const unsigned char *buf, long count)
{
	std::vector<Rec> out;

	for (long pos = 0; pos < count;) {
		Rec r;
		r.ino = field<uint64_t>(buf + pos, 0);
		r.off = field<int64_t>(buf + pos, 8);
		r.reclen = field<uint16_t>(buf + pos, 16);
		r.type = buf[pos + 18];
		r.name = (const char *)buf + pos + 19;
		out.push_back(r);
		if (r.reclen == 0)
			break;
		pos += r.reclen;
	}
	return out;
}

TEST_F(Ops, Getdents64RecordsAndResumption)
{
	unsigned char buf[4096];
	long fd = sys_open(U("/d"), O_RDONLY_ | O_DIRECTORY_, 0);

	ASSERT_GE(fd, 0);
	long n = sys_getdents64((unsigned)fd, buf, sizeof(buf));
	ASSERT_GT(n, 0);
	std::vector<Rec> all = parse64(buf, n);
	ASSERT_EQ(all.size(), 4u);
	EXPECT_EQ(all[0].name, ".");
	EXPECT_EQ(all[1].name, "..");
	EXPECT_EQ(all[0].ino, (uint64_t)ox_ino("/d"));
	EXPECT_EQ(all[1].ino, (uint64_t)ox_ino("/"));
	for (const Rec &r : all) {
		EXPECT_EQ(r.reclen, (r.name.size() + 27) & ~7u) << r.name;
		if (r.name == "f") {
			EXPECT_EQ(r.type, 8u);
			EXPECT_EQ(r.ino, (uint64_t)ox_ino("/d/f"));
		} else {
			EXPECT_EQ(r.type, 4u) << r.name;
		}
	}
	// The last record's d_off is the position the file now has.
	EXPECT_EQ(all.back().off, sys_lseek((unsigned)fd, 0, 1));
	EXPECT_EQ(sys_getdents64((unsigned)fd, buf, sizeof(buf)), 0);
	EXPECT_EQ(sys_getdents64((unsigned)fd, buf, sizeof(buf)), 0);

	// One record per call, resuming at each d_off, gives the same sequence.
	ASSERT_EQ(sys_lseek((unsigned)fd, 0, 0), 0);
	EXPECT_EQ(sys_getdents64((unsigned)fd, buf, 23), -EINVAL_);
	std::vector<Rec> one_by_one;
	for (;;) {
		long m = sys_getdents64((unsigned)fd, buf, 32);
		ASSERT_GE(m, 0);
		if (m == 0)
			break;
		std::vector<Rec> got = parse64(buf, m);
		ASSERT_EQ(got.size(), 1u);
		EXPECT_EQ(got[0].off, sys_lseek((unsigned)fd, 0, 1));
		one_by_one.push_back(got[0]);
	}
	ASSERT_EQ(one_by_one.size(), all.size());
	for (size_t i = 0; i < all.size(); i++) {
		EXPECT_EQ(one_by_one[i].name, all[i].name);
		EXPECT_EQ(one_by_one[i].off, all[i].off);
	}

	sys_close((unsigned)fd);
}

// Changes between reads: every name present throughout comes exactly once,
// a name removed before it was reached never comes.
TEST_F(Ops, GetdentsThroughAChangingDirectory)
{
	const char *names[] = { "a", "b", "c", "g", "h", "i" };
	unsigned char buf[64];
	std::vector<std::string> seen;

	for (const char *n : names)
		ASSERT_EQ(sys_mknod(U((std::string("/e/") + n).c_str()), S_IFREG_ | 0644, 0), 0);
	long fd = sys_open(U("/e"), O_RDONLY_ | O_DIRECTORY_, 0);
	ASSERT_GE(fd, 0);
	for (int i = 0; i < 5; i++) {
		long m = sys_getdents64((unsigned)fd, buf, 32);
		ASSERT_EQ(m, 24) << i;
		seen.push_back(parse64(buf, m)[0].name);
	}
	// Remove a name not read yet and one already read, add two.
	std::string unread;
	for (const char *n : names)
		if (std::find(seen.begin(), seen.end(), n) == seen.end())
			unread = n;
	ASSERT_FALSE(unread.empty());
	ASSERT_EQ(sys_unlink(U(("/e/" + unread).c_str())), 0);
	ASSERT_EQ(sys_unlink(U(("/e/" + seen[4]).c_str())), 0);
	ASSERT_EQ(sys_mknod(U("/e/new1"), S_IFREG_ | 0644, 0), 0);
	ASSERT_EQ(sys_mkdir(U("/e/new2"), 0755), 0);
	for (;;) {
		long m = sys_getdents64((unsigned)fd, buf, sizeof(buf));
		ASSERT_GE(m, 0);
		if (m == 0)
			break;
		for (const Rec &r : parse64(buf, m))
			seen.push_back(r.name);
	}
	for (const char *n : names) {
		long times = std::count(seen.begin(), seen.end(), n);
		EXPECT_EQ(times, n == unread ? 0 : 1) << n;
	}
	EXPECT_EQ(std::count(seen.begin(), seen.end(), "."), 1);
	EXPECT_EQ(std::count(seen.begin(), seen.end(), ".."), 1);
	EXPECT_LE(std::count(seen.begin(), seen.end(), "new1"), 1);
	sys_close((unsigned)fd);
}

TEST_F(Ops, GetdentsOldRecordAndErrors)
{
	unsigned char buf[256];

	ASSERT_EQ(sys_mkdir(U("/e/abcde"), 0755), 0);
	long fd = sys_open(U("/e"), O_RDONLY_ | O_DIRECTORY_, 0);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(sys_lseek((unsigned)fd, 2, 0), 2);
	// A 5-byte name: 20 bytes, the type in the last one.
	ASSERT_EQ(sys_getdents((unsigned)fd, buf, sizeof(buf)), 20);
	EXPECT_EQ(field<uint32_t>(buf, 0), (uint32_t)ox_ino("/e/abcde"));
	EXPECT_EQ(field<uint16_t>(buf, 8), 20);
	EXPECT_STREQ((const char *)buf + 10, "abcde");
	EXPECT_EQ(buf[19], 4);
	EXPECT_EQ((long)field<uint32_t>(buf, 4), sys_lseek((unsigned)fd, 0, 1));

	long file = sys_open(U("/f"), O_RDONLY_, 0);
	EXPECT_EQ(sys_getdents64((unsigned)file, buf, sizeof(buf)), -ENOTDIR_);
	EXPECT_EQ(sys_getdents64(99, buf, sizeof(buf)), -EBADF_);
	// A directory removed while open reads as gone.
	ASSERT_EQ(sys_rmdir(U("/e/abcde")), 0);
	ASSERT_EQ(sys_lseek((unsigned)fd, 0, 0), 0);
	ASSERT_EQ(sys_rmdir(U("/e")), 0);
	EXPECT_EQ(sys_getdents64((unsigned)fd, buf, sizeof(buf)), -ENOENT_);
	// getdents refuses an inode number above 32 bits only where it has one: not here.
	sys_close((unsigned)fd);
	sys_close((unsigned)file);
}

TEST_F(Ops, FcntlCommandTable)
{
	long fd = sys_open(U("/f"), O_RDWR_ | O_APPEND_ | O_CLOEXEC_, 0);
	long path = sys_open(U("/d"), O_PATH_, 0);
	uint64_t hint;
	ASSERT_GE(fd, 0);
	ASSERT_GE(path, 0);
	unsigned ufd = (unsigned)fd;

	const std::vector<Case> cases = {
		{ "F_GETFD cloexec", [&] { return sys_fcntl(ufd, 1, 0); }, 1 },
		{ "F_SETFD 2 clears", [&] { return sys_fcntl(ufd, 2, 2); }, 0 },
		{ "F_GETFD after", [&] { return sys_fcntl(ufd, 1, 0); }, 0 },
		{ "F_GETFL", [&] { return sys_fcntl(ufd, 3, 0); }, O_RDWR_ | O_APPEND_ },
		{ "F_SETFL keeps access and creation bits", [&] { return sys_fcntl(ufd, 4, O_RDONLY_ | O_CREAT_ | O_NONBLOCK_); }, 0 },
		{ "F_GETFL after", [&] { return sys_fcntl(ufd, 3, 0); }, O_RDWR_ | O_NONBLOCK_ },
		{ "F_SETFL direct I/O without support", [&] { return sys_fcntl(ufd, 4, 0x10000); }, -EINVAL_ },
		{ "F_DUPFD from 10", [&] { return sys_fcntl(ufd, 0, 10); }, 10 },
		{ "F_DUPFD_CLOEXEC", [&] { return sys_fcntl(ufd, 1030, 10); }, 11 },
		{ "cloexec of the copy", [&] { return sys_fcntl(11, 1, 0); }, 1 },
		{ "F_SETSIG 65", [&] { return sys_fcntl(ufd, 10, 65); }, -EINVAL_ },
		{ "F_SETSIG 64", [&] { return sys_fcntl(ufd, 10, 64); }, 0 },
		{ "F_GETSIG", [&] { return sys_fcntl(ufd, 11, 0); }, 64 },
		{ "F_SETOWN unknown process", [&] { return sys_fcntl(ufd, 8, 4242); }, -ESRCH_ },
		{ "F_SETOWN INT_MIN", [&] { return sys_fcntl(ufd, 8, 0x80000000UL); }, -EINVAL_ },
		{ "64-bit lock through fcntl", [&] { return sys_fcntl(ufd, 12, 0); }, -EINVAL_ },
		/* The 32-bit description reaches the lock code, which this program leaves out. */
		{ "OFD lock through fcntl", [&] { int fl[4] = { 2, 0, 0, 0 }; return sys_fcntl(ufd, 37, (unsigned long)fl); }, -ENOSYS_ },
		{ "unknown command", [&] { return sys_fcntl(ufd, 999, 0); }, -EINVAL_ },
		{ "closed descriptor", [&] { return sys_fcntl(77, 3, 0); }, -EBADF_ },
		{ "path-only F_GETFL", [&] { return sys_fcntl((unsigned)path, 3, 0); }, O_PATH_ },
		{ "path-only F_SETFL", [&] { return sys_fcntl((unsigned)path, 4, 0); }, -EBADF_ },
		{ "path-only F_GETOWN", [&] { return sys_fcntl64((unsigned)path, 9, 0); }, -EBADF_ },
		{ "write hint 0x100000001", [&] { hint = 0x100000001ULL; return sys_fcntl(ufd, 1036, (unsigned long)&hint); }, 0 },
		{ "read it back", [&] { hint = 0; long r = sys_fcntl(ufd, 1035, (unsigned long)&hint); return r ? r : (long)hint; }, 1 },
		{ "write hint 6", [&] { hint = 6; return sys_fcntl(ufd, 1036, (unsigned long)&hint); }, -EINVAL_ },
		{ "file hint falls back to the inode's", [&] { hint = 0; long r = sys_fcntl(ufd, 1037, (unsigned long)&hint); return r ? r : (long)hint; }, 1 },
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.op(), c.expect) << c.what;

	// Append-only inodes keep O_APPEND; O_NOATIME is the owner's.
	ASSERT_EQ(sys_fcntl(ufd, 4, O_APPEND_), 0);
	ASSERT_EQ(ox_set_iflags("/f", IFLAG_APPEND_), 0);
	EXPECT_EQ(sys_fcntl(ufd, 4, 0), -EPERM_);
	ox_set_caps(0);
	ox_set_ids(3, 3);
	EXPECT_EQ(sys_fcntl(ufd, 4, O_APPEND_ | O_NOATIME_), -EPERM_);
	ox_set_ids(0, 0);
	EXPECT_EQ(sys_fcntl(ufd, 4, O_APPEND_ | O_NOATIME_), 0);
	ox_set_caps(~0UL);
	sys_close((unsigned)path);
}

TEST_F(Ops, OwnersAndSignalDrivenIO)
{
	long fd = sys_open(U("/f"), O_RDWR_, 0);
	ASSERT_GE(fd, 0);
	unsigned ufd = (unsigned)fd;
	ox_signal_log *log = ox_signals();

	// Subscribing calls the driver's fasync even without an owner.
	ASSERT_EQ(sys_fcntl(ufd, 4, FASYNC_), 0);
	EXPECT_EQ(ox_fasync_calls(), 1);
	EXPECT_TRUE(ox_fasync_listed());
	EXPECT_EQ(sys_fcntl(ufd, 3, 0) & FASYNC_, FASYNC_);
	ox_kill_fasync(SIGIO_, 1);
	EXPECT_EQ(log->n, 0);

	// A process owner: plain SIGIO for signal 0.
	ASSERT_EQ(sys_fcntl(ufd, 8, OX_PID), 0);
	EXPECT_EQ(sys_fcntl(ufd, 9, 0), OX_PID);
	EXPECT_EQ(sys_fcntl(ufd, 8, 4242), -ESRCH_);
	EXPECT_EQ(ox_getown((int)fd), OX_PID);
	ox_kill_fasync(SIGIO_, 1);
	ASSERT_EQ(log->n, 1);
	EXPECT_EQ(log->sig[0].signo, SIGIO_);

	// A chosen signal carries reason, band and descriptor; a coded signal -5.
	ASSERT_EQ(sys_fcntl(ufd, 10, SIGRTMIN_), 0);
	ox_kill_fasync(SIGIO_, 2);
	ASSERT_EQ(log->n, 2);
	EXPECT_EQ(log->sig[1].signo, SIGRTMIN_);
	EXPECT_EQ(log->sig[1].code, 2);
	EXPECT_EQ(log->sig[1].band, 0x304);
	EXPECT_EQ(log->sig[1].fd, (int)fd);
	ASSERT_EQ(sys_fcntl(ufd, 10, SIGSEGV_), 0);
	ox_kill_fasync(SIGIO_, 6);
	ASSERT_EQ(log->n, 3);
	EXPECT_EQ(log->sig[2].code, -5);
	EXPECT_EQ(log->sig[2].band, 0x18);
	// A signal that cannot be queued becomes plain SIGIO.
	log->full = true;
	ox_kill_fasync(SIGIO_, 1);
	ASSERT_EQ(log->n, 4);
	EXPECT_EQ(log->sig[3].signo, SIGIO_);
	log->full = false;

	// SIGURG skips files that never chose a signal.
	ASSERT_EQ(sys_fcntl(ufd, 10, 0), 0);
	ox_kill_fasync(SIGURG_, 5);
	EXPECT_EQ(log->n, 4);

	// A group owner reads back negative and reaches the group's members.
	ASSERT_EQ(sys_fcntl(ufd, 8, (unsigned long)-OX_PID), 0);
	EXPECT_EQ(sys_fcntl(ufd, 9, 0), -OX_PID);
	ox_kill_fasync(SIGIO_, 1);
	EXPECT_EQ(log->n, 5);

	// Unsubscribing: the list empties and FASYNC clears; closing is then quiet.
	ASSERT_EQ(sys_fcntl(ufd, 4, 0), 0);
	EXPECT_FALSE(ox_fasync_listed());
	EXPECT_EQ(sys_fcntl(ufd, 3, 0) & FASYNC_, 0);
	ASSERT_EQ(sys_fcntl(ufd, 8, 0), 0);
	EXPECT_EQ(sys_fcntl(ufd, 9, 0), 0);
	sys_close(ufd);
}

TEST_F(Ops, FileSystemStatistics)
{
	unsigned char st[64], st64[84 + 4];

	ASSERT_EQ(sys_statfs(U("/d"), st), 0);
	EXPECT_EQ(field<uint32_t>(st, 0), 0x6f707366u);
	EXPECT_EQ(field<uint32_t>(st, 8), 1000u);
	// Unknown inode counts pass as all ones; a zero fragment size is the block size.
	EXPECT_EQ(field<uint32_t>(st, 20), 0xFFFFFFFFu);
	EXPECT_EQ(field<uint32_t>(st, 24), 0xFFFFFFFFu);
	EXPECT_EQ(field<uint32_t>(st, 40), field<uint32_t>(st, 4));
	EXPECT_EQ(field<uint32_t>(st, 44), 0x20u);

	ox_set_blocks(1ULL << 32);
	EXPECT_EQ(sys_statfs(U("/d"), st), -EOVERFLOW_);
	memset(st64, 0xAA, sizeof(st64));
	ASSERT_EQ(sys_statfs64(U("/d"), 84, st64), 0);
	EXPECT_EQ(field<uint64_t>(st64, 8), 1ULL << 32);
	EXPECT_EQ(field<uint32_t>(st64, 64), 0x20u);
	EXPECT_EQ(st64[84], 0xAA); // 84 bytes written, no more
	EXPECT_EQ(sys_statfs64(U("/d"), 80, st64), -EINVAL_);
	EXPECT_EQ(sys_statfs64(U("/no"), 84, st64), -ENOENT_);

	// A read-only bind reports 0x21; a path-only descriptor is enough.
	ASSERT_EQ(ox_mount("/d", "/e", 1), 0);
	long fd = sys_open(U("/e"), O_PATH_, 0);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(sys_fstatfs64((unsigned)fd, 84, st64), 0);
	EXPECT_EQ(field<uint32_t>(st64, 64), 0x21u);
	EXPECT_EQ(sys_fstatfs(99, st), -EBADF_);
	sys_close((unsigned)fd);
}

} // namespace
