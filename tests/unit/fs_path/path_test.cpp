// Path walk, mounts, links, permissions, opens and path names over a small
// in-memory file system built on the simple file-system library.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host.h"
#include "path_kside.h"

// Lookup flags, open flags and permission bits as the kernel numbers them.
enum { LK_FOLLOW = 0x1, LK_DIRECTORY = 0x2, LK_EMPTY = 0x4000 };
enum {
	K_RDONLY = 0, K_WRONLY = 1, K_RDWR = 2, K_CREAT = 0x40, K_EXCL = 0x80, K_TRUNC = 0x200,
	K_APPEND = 0x400, K_DSYNC = 0x1000, K_DIRECTORY = 0x4000, K_NOFOLLOW = 0x8000,
	K_NOATIME = 0x40000, K_CLOEXEC = 0x80000, K_SYNC_BIT = 0x100000, K_PATH = 0x200000,
	K_TMPFILE_BIT = 0x400000,
};
enum { M_EXEC = 1, M_WRITE = 2, M_READ = 4 };
enum { CAP_DAC_OVERRIDE = 1, CAP_DAC_READ_SEARCH = 2, CAP_FOWNER = 3 };
enum { FM_READ = 0x1, FM_WRITE = 0x2, FM_LSEEK = 0x4, FM_PATH = 0x4000, FM_OPENED = 0x80000 };
constexpr int AT_FDCWD = -100;

class PathTest : public ::testing::Test {
protected:
	void SetUp() override { pt_reset(); }

	std::string name(const char *path, unsigned flags = LK_FOLLOW)
	{
		char buf[256];
		int err = pt_lookup(path, flags, buf, sizeof(buf));
		return err ? "error " + std::to_string(err) : std::string(buf);
	}

	// A chain l0 -> l1 -> ... -> l(n-1) -> target.
	void chain(int n, const char *target)
	{
		for (int i = 0; i < n; i++) {
			std::string next = i + 1 < n ? "/l" + std::to_string(i + 1) : target;
			ASSERT_EQ(pt_symlink(next.c_str(), ("/l" + std::to_string(i)).c_str()), 0);
		}
	}
};

// ---- Mounts ----

TEST_F(PathTest, MountCoversTheDirectoryAndUnmountRevealsIt)
{
	ASSERT_EQ(pt_mkdir("/a", 0755), 0);
	ASSERT_EQ(pt_mkdir("/a/under", 0755), 0);
	ASSERT_EQ(pt_mount("/a", 0), 0);
	EXPECT_EQ(pt_lookup("/a/under", 0, nullptr, 0), -ENOENT);
	ASSERT_EQ(pt_mkdir("/a/first", 0755), 0);

	// A second mount stacks on the first: lookups see the later one.
	ASSERT_EQ(pt_mount("/a", 0), 0);
	EXPECT_EQ(pt_lookup("/a/first", 0, nullptr, 0), -ENOENT);
	ASSERT_EQ(pt_mkdir("/a/second", 0755), 0);
	EXPECT_EQ(name("/a/second"), "/a/second");

	ASSERT_EQ(pt_umount("/a"), 0);
	EXPECT_EQ(pt_lookup("/a/second", 0, nullptr, 0), -ENOENT);
	EXPECT_EQ(pt_lookup("/a/first", 0, nullptr, 0), 0);

	ASSERT_EQ(pt_umount("/a"), 0);
	EXPECT_EQ(pt_lookup("/a/under", 0, nullptr, 0), 0);
	EXPECT_EQ(pt_is_mountpoint("/a"), 0);
}

TEST_F(PathTest, DetachedMountIsReleasedWithItsLastReference)
{
	ASSERT_EQ(pt_mkdir("/m", 0755), 0);
	ASSERT_EQ(pt_mount("/m", 0), 0);
	EXPECT_EQ(pt_is_mountpoint("/m"), 1);
	// In a namespace, the only reference is the namespace's own.
	EXPECT_EQ(pt_mount_count("/m"), 1);

	// A file held open keeps the unmounted file system alive.
	ASSERT_EQ(pt_mkdir("/m/d", 0755), 0);
	int fd = pt_open(AT_FDCWD, "/m/d", K_RDONLY | K_DIRECTORY, 0);
	ASSERT_GE(fd, 0);
	int killed = pt_supers_killed;
	ASSERT_EQ(pt_umount("/m"), 0);
	EXPECT_EQ(pt_supers_killed, killed);
	char buf[64];
	ASSERT_EQ(pt_file_name(fd, buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "/d"); // named from the root of its own, detached tree

	ASSERT_EQ(pt_close(fd), 0);
	pt_run_task_work();
	EXPECT_EQ(pt_supers_killed, killed + 1);
}

TEST_F(PathTest, MountAttachRefusals)
{
	ASSERT_EQ(pt_mknod("/file", 0100644), 0);
	EXPECT_EQ(pt_mount("/file", 0), -ENOTDIR);
	EXPECT_EQ(pt_mount("/missing", 0), -ENOENT);
	ASSERT_EQ(pt_mkdir("/d", 0755), 0);
	EXPECT_EQ(pt_umount("/d"), -EINVAL); // not a mount's root
}

// ---- ".." ----

TEST_F(PathTest, DotDotAtAMountRootClimbsToTheMountPointsParent)
{
	ASSERT_EQ(pt_mkdir("/p", 0755), 0);
	ASSERT_EQ(pt_mkdir("/p/m", 0755), 0);
	ASSERT_EQ(pt_mkdir("/p/sib", 0755), 0);
	ASSERT_EQ(pt_mount("/p/m", 0), 0);
	EXPECT_EQ(pt_same("/p/m/..", "/p"), 1);
	EXPECT_EQ(pt_same("/p/m/../sib", "/p/sib"), 1);
	EXPECT_EQ(name("/p/m/.."), "/p");
}

TEST_F(PathTest, DotDotStopsAtTheProcessRoot)
{
	ASSERT_EQ(pt_mkdir("/jail", 0755), 0);
	ASSERT_EQ(pt_mkdir("/jail/in", 0755), 0);
	ASSERT_EQ(pt_mkdir("/out", 0755), 0);
	ASSERT_EQ(pt_chroot("/jail"), 0);
	EXPECT_EQ(pt_same("/..", "/"), 1);
	EXPECT_EQ(pt_same("/in/../../..", "/"), 1);
	EXPECT_EQ(pt_lookup("/../out", 0, nullptr, 0), -ENOENT);
	EXPECT_EQ(name("/in/.."), "/");
}

TEST_F(PathTest, DotDotInABindOfASubtree)
{
	ASSERT_EQ(pt_mkdir("/src", 0755), 0);
	ASSERT_EQ(pt_mkdir("/src/sub", 0755), 0);
	ASSERT_EQ(pt_mkdir("/dst", 0755), 0);
	ASSERT_EQ(pt_bind("/src/sub", "/dst"), 0);
	// Inside the bind, ".." of its root climbs out through the mount point.
	EXPECT_EQ(pt_same("/dst/..", "/"), 1);
	ASSERT_EQ(pt_mkdir("/dst/x", 0755), 0);
	EXPECT_EQ(pt_same("/dst/x/..", "/dst"), 1);
}

// ---- Links ----

TEST_F(PathTest, LinkChainsResolveUpToTheLimit)
{
	ASSERT_EQ(pt_mkdir("/t", 0755), 0);
	chain(40, "/t");
	EXPECT_EQ(name("/l0"), "/t");
	EXPECT_EQ(name("/l0/"), "/t");
	ASSERT_EQ(pt_symlink("/l0", "/l41"), 0);
	EXPECT_EQ(pt_lookup("/l41", LK_FOLLOW, nullptr, 0), -ELOOP);
	// Without following, the link itself is found.
	EXPECT_EQ(name("/l41", 0), "/l41");
}

TEST_F(PathTest, LinkLoopsGiveELOOP)
{
	ASSERT_EQ(pt_symlink("/self", "/self"), 0);
	ASSERT_EQ(pt_symlink("/pong", "/ping"), 0);
	ASSERT_EQ(pt_symlink("/ping", "/pong"), 0);
	for (const char *p : { "/self", "/ping", "/self/x", "/ping/x/y" })
		EXPECT_EQ(pt_lookup(p, LK_FOLLOW, nullptr, 0), -ELOOP) << p;
}

TEST_F(PathTest, LinkBodies)
{
	ASSERT_EQ(pt_mkdir("/d", 0755), 0);
	ASSERT_EQ(pt_mkdir("/d/e", 0755), 0);
	ASSERT_EQ(pt_symlink("/", "/toroot"), 0);
	ASSERT_EQ(pt_symlink("///", "/toroot3"), 0);
	ASSERT_EQ(pt_symlink("e", "/d/rel"), 0);
	ASSERT_EQ(pt_symlink("../rel", "/d/e/up"), 0);
	ASSERT_EQ(pt_symlink("/d/e/up", "/nested"), 0);
	ASSERT_EQ(pt_symlink("/nowhere", "/dangling"), 0);
	struct {
		const char *path;
		std::string want;
	} cases[] = {
		{ "/toroot", "/" },        { "/toroot3", "/" },      { "/toroot/d", "/d" },
		{ "/d/rel", "/d/e" },      { "/d/e/up", "/d/e" },    { "/nested/up/up", "/d/e" },
		{ "/dangling", "error " + std::to_string(-ENOENT) },
	};
	for (auto &c : cases)
		EXPECT_EQ(name(c.path), c.want) << c.path;
}

TEST_F(PathTest, ProtectedSymlinksInStickyWorldWritableDirectories)
{
	ASSERT_EQ(pt_mkdir("/tmp", 01777), 0);
	ASSERT_EQ(pt_mkdir("/target", 0755), 0);
	ASSERT_EQ(pt_chown("/tmp", 300, 300), 0);
	struct {
		unsigned link_owner, caller;
		int protect;
		int want;
	} cases[] = {
		{ 100, 200, 1, -EACCES }, // someone else's link, a third user's directory
		{ 100, 100, 1, 0 },       // the caller's own link
		{ 300, 200, 1, 0 },       // the directory's owner owns the link
		{ 100, 200, 0, 0 },       // the rule is off
	};
	int i = 0;
	for (auto &c : cases) {
		std::string link = "/tmp/l" + std::to_string(i++);
		pt_set_ids(c.link_owner, c.link_owner, nullptr, 0);
		ASSERT_EQ(pt_symlink("/target", link.c_str()), 0);
		pt_set_ids(c.caller, c.caller, nullptr, 0);
		pt_set_protected_symlinks(c.protect);
		EXPECT_EQ(pt_lookup(link.c_str(), LK_FOLLOW, nullptr, 0), c.want)
			<< c.link_owner << " " << c.caller << " " << c.protect;
		// Only the trailing link of a name is subject to the rule.
		EXPECT_EQ(pt_lookup((link + "/.").c_str(), 0, nullptr, 0), 0);
	}
}

// ---- Names in a walk ----

TEST_F(PathTest, SlashesDotsAndTrailingSlashes)
{
	ASSERT_EQ(pt_mkdir("/dir", 0755), 0);
	ASSERT_EQ(pt_mknod("/dir/file", 0100644), 0);
	ASSERT_EQ(pt_symlink("/dir", "/ldir"), 0);
	struct {
		const char *path;
		unsigned flags;
		std::string want;
	} cases[] = {
		{ "/", 0, "/" },
		{ "//", 0, "/" },
		{ "///", 0, "/" },
		{ "/dir//file", 0, "/dir/file" },
		{ "/dir/./file", 0, "/dir/file" },
		{ "/dir/file/", 0, "error " + std::to_string(-ENOTDIR) },
		{ "/dir/file/.", 0, "error " + std::to_string(-ENOTDIR) },
		{ "/dir/file", LK_DIRECTORY, "error " + std::to_string(-ENOTDIR) },
		{ "/ldir/", 0, "/dir" }, // a trailing slash follows the link
		{ "/ldir", 0, "/ldir" },
		{ "/dir/missing/x", 0, "error " + std::to_string(-ENOENT) },
	};
	for (auto &c : cases)
		EXPECT_EQ(name(c.path, c.flags), c.want) << c.path;
}

TEST_F(PathTest, EmptyAndOverlongNames)
{
	EXPECT_EQ(pt_lookup_at(AT_FDCWD, "", 0, nullptr, 0), -ENOENT);
	char buf[16];
	ASSERT_EQ(pt_lookup_at(AT_FDCWD, "", LK_EMPTY, buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "/");

	// A name of 4095 characters is walked; 4096 without a NUL is refused.
	std::string ok(4095, 'a'), too_long(4096, 'a');
	ok[0] = too_long[0] = '/';
	EXPECT_EQ(pt_lookup_at(AT_FDCWD, ok.c_str(), 0, nullptr, 0), -ENAMETOOLONG); // one component of 4094
	std::string many;
	while (many.size() + 2 <= 4095)
		many += "/.";
	many.resize(4095, '/');
	EXPECT_EQ(pt_lookup_at(AT_FDCWD, many.c_str(), 0, nullptr, 0), 0);
	EXPECT_EQ(pt_lookup_at(AT_FDCWD, too_long.c_str(), 0, nullptr, 0), -ENAMETOOLONG);
	EXPECT_EQ(pt_lookup_at(7, "x", 0, nullptr, 0), -EBADF);
}

TEST_F(PathTest, SingleNameLookupsRefuseWhatIsNotOneName)
{
	ASSERT_EQ(pt_mkdir("/d", 0755), 0);
	struct {
		const char *name;
		int len;
		int want;
	} cases[] = {
		{ "", 0, -EACCES }, { ".", 1, -EACCES }, { "..", 2, -EACCES }, { "a/b", 3, -EACCES },
		{ "a\0b", 3, -EACCES }, { "ok", 2, 0 }, { "...", 3, 0 },
	};
	for (auto &c : cases)
		EXPECT_EQ(pt_lookup_one("/d", c.name, c.len), c.want) << c.name;

	pt_set_ids(100, 100, nullptr, 0);
	ASSERT_EQ(pt_chmod("/d", 0700), 0);
	EXPECT_EQ(pt_lookup_one("/d", "ok", 2), -EACCES);

	pt_set_ids(0, 0, nullptr, 0);
	for (const char *p : { "/", "/d/.", "/d/.." })
		EXPECT_EQ(pt_kern_path_locked(p), -EINVAL) << p;
}

// ---- Permissions ----

TEST_F(PathTest, PermissionTable)
{
	ASSERT_EQ(pt_mknod("/f", 0100640), 0);
	ASSERT_EQ(pt_chown("/f", 100, 50), 0);
	ASSERT_EQ(pt_mknod("/x", 0100750), 0);
	ASSERT_EQ(pt_chown("/x", 100, 50), 0);
	ASSERT_EQ(pt_mknod("/noexec", 0100600), 0);
	ASSERT_EQ(pt_chown("/noexec", 100, 50), 0);
	ASSERT_EQ(pt_mkdir("/d0", 0), 0);
	ASSERT_EQ(pt_chown("/d0", 100, 50), 0);
	ASSERT_EQ(pt_mknod("/owner_denied", 0100077), 0);
	ASSERT_EQ(pt_chown("/owner_denied", 100, 50), 0);

	const unsigned grp50[] = { 20, 50 }, grp60[] = { 60 };
	struct {
		const char *path;
		unsigned uid, gid;
		const unsigned *groups;
		int ngroups;
		unsigned long caps;
		int mask;
		int want;
	} cases[] = {
		{ "/f", 100, 1, nullptr, 0, 0, M_READ | M_WRITE, 0 },        // owner bits
		{ "/f", 100, 1, nullptr, 0, 0, M_EXEC, -EACCES },
		{ "/owner_denied", 100, 50, nullptr, 0, 0, M_READ, -EACCES }, // the owner is judged by owner bits only
		{ "/f", 200, 50, nullptr, 0, 0, M_READ, 0 },                 // group bits by fsgid
		{ "/f", 200, 50, nullptr, 0, 0, M_WRITE, -EACCES },
		{ "/f", 200, 1, grp50, 2, 0, M_READ, 0 },                    // supplementary group
		{ "/f", 200, 1, grp60, 1, 0, M_READ, -EACCES },              // other bits: none
		{ "/f", 200, 1, nullptr, 0, 1UL << CAP_DAC_READ_SEARCH, M_READ, 0 },
		{ "/f", 200, 1, nullptr, 0, 1UL << CAP_DAC_READ_SEARCH, M_WRITE, -EACCES },
		{ "/f", 200, 1, nullptr, 0, 1UL << CAP_DAC_OVERRIDE, M_READ | M_WRITE, 0 },
		{ "/x", 200, 1, nullptr, 0, 1UL << CAP_DAC_OVERRIDE, M_EXEC, 0 }, // some execute bit set
		{ "/noexec", 200, 1, nullptr, 0, 1UL << CAP_DAC_OVERRIDE, M_EXEC, -EACCES },
		{ "/d0", 200, 1, nullptr, 0, 1UL << CAP_DAC_READ_SEARCH, M_READ | M_EXEC, 0 },
		{ "/d0", 200, 1, nullptr, 0, 1UL << CAP_DAC_READ_SEARCH, M_WRITE | M_EXEC, -EACCES },
		{ "/d0", 200, 1, nullptr, 0, 1UL << CAP_DAC_OVERRIDE, M_WRITE | M_EXEC, 0 },
	};
	for (auto &c : cases) {
		pt_set_ids(c.uid, c.gid, c.groups, c.ngroups);
		pt_set_caps(c.caps);
		EXPECT_EQ(pt_permission(c.path, c.mask), c.want)
			<< c.path << " uid " << c.uid << " gid " << c.gid << " caps " << c.caps << " mask " << c.mask;
	}
}

TEST_F(PathTest, SearchPermissionIsNeededOnEveryDirectoryOfAWalk)
{
	ASSERT_EQ(pt_mkdir("/a", 0700), 0);
	ASSERT_EQ(pt_mkdir("/a/b", 0777), 0);
	pt_set_ids(100, 100, nullptr, 0);
	EXPECT_EQ(pt_lookup("/a/b", 0, nullptr, 0), -EACCES);
	pt_set_caps(1UL << CAP_DAC_READ_SEARCH);
	EXPECT_EQ(pt_lookup("/a/b", 0, nullptr, 0), 0);
}

TEST_F(PathTest, WritesOnAReadOnlyMount)
{
	ASSERT_EQ(pt_mkdir("/ro", 0755), 0);
	ASSERT_EQ(pt_mount("/ro", 1), 0);
	// The mount was made read-only after its tree was filled: nothing here yet.
	EXPECT_EQ(pt_open(AT_FDCWD, "/ro/new", K_CREAT | K_WRONLY, 0644), -EROFS);
	EXPECT_EQ(pt_open(AT_FDCWD, "/ro", K_RDONLY | K_DIRECTORY, 0) >= 0, true);
	EXPECT_EQ(pt_open(AT_FDCWD, "/ro/.", K_WRONLY, 0), -EISDIR);
}

// ---- Opens ----

TEST_F(PathTest, OpenFlagsTable)
{
	ASSERT_EQ(pt_mkdir("/dir", 0755), 0);
	ASSERT_EQ(pt_mknod("/file", 0100644), 0);
	ASSERT_EQ(pt_symlink("/file", "/link"), 0);
	ASSERT_EQ(pt_symlink("/nowhere", "/dangling"), 0);
	struct {
		const char *path;
		int flags;
		int want;         // >= 0: success
		unsigned kept;    // f_flags expected on success (beyond the access mode)
	} cases[] = {
		{ "/file", K_RDONLY, 0, 0 },
		{ "/file", K_RDWR | K_APPEND, 0, K_APPEND },
		{ "/file", K_RDONLY | K_CREAT | K_EXCL, -EEXIST, 0 },
		{ "/new1", K_WRONLY | K_CREAT | K_EXCL | K_TRUNC, 0, 0 }, // none of the three kept
		{ "/file", K_RDONLY | K_SYNC_BIT, 0, K_SYNC_BIT | K_DSYNC },
		{ "/file", K_RDONLY | 0x1000000, 0, 0 },            // unknown bits dropped
		{ "/file", K_RDONLY | K_CLOEXEC, 0, 0 },            // never in f_flags
		{ "/missing", K_RDONLY, -ENOENT, 0 },
		{ "/file/", K_RDONLY, -ENOTDIR, 0 },
		{ "/file", K_RDONLY | K_DIRECTORY, -ENOTDIR, 0 },
		{ "/dir", K_RDONLY | K_DIRECTORY, 0, K_DIRECTORY },
		{ "/dir", K_WRONLY, -EISDIR, 0 },
		{ "/dir", K_RDONLY | K_CREAT, -EISDIR, 0 },
		{ "/newdir/", K_RDONLY | K_CREAT, -EISDIR, 0 },
		{ "/link", K_RDONLY | K_NOFOLLOW, -ELOOP, 0 },
		{ "/link", K_RDONLY, 0, 0 },
		{ "/link", K_PATH | K_NOFOLLOW, 0, K_PATH | K_NOFOLLOW },
		{ "/file", K_PATH | K_RDWR | K_APPEND | K_TRUNC, 0, K_PATH }, // path-only keeps nothing else
		{ "/dangling", K_WRONLY | K_CREAT | K_EXCL, -EEXIST, 0 },
		{ "/dir", K_TMPFILE_BIT | K_DIRECTORY | K_RDONLY, -EINVAL, 0 },
		{ "/dir", K_TMPFILE_BIT | K_RDWR, -EINVAL, 0 },
		{ "/dir", K_TMPFILE_BIT | K_DIRECTORY | K_CREAT | K_RDWR, -EINVAL, 0 },
		{ "/file", K_TMPFILE_BIT | K_DIRECTORY | K_RDWR, -ENOTDIR, 0 },
		{ "/dir", K_TMPFILE_BIT | K_DIRECTORY | K_RDWR, 0, K_TMPFILE_BIT | K_DIRECTORY },
		{ "/dir", K_TMPFILE_BIT | K_DIRECTORY | K_WRONLY | K_EXCL, 0, K_TMPFILE_BIT | K_DIRECTORY },
	};
	for (auto &c : cases) {
		int fd = pt_open(AT_FDCWD, c.path, c.flags, 0644);
		if (c.want < 0) {
			EXPECT_EQ(fd, c.want) << c.path << " " << std::hex << c.flags;
			continue;
		}
		ASSERT_GE(fd, 0) << c.path << " " << std::hex << c.flags;
		unsigned acc = (c.flags & K_PATH) ? 0 : (c.flags & 3);
		EXPECT_EQ(pt_file_flags(fd), acc | c.kept) << c.path << " " << std::hex << c.flags;
		EXPECT_EQ(pt_file_cloexec(fd) != 0, (c.flags & K_CLOEXEC) != 0) << c.path;
		EXPECT_EQ(pt_close(fd), 0);
	}
}

TEST_F(PathTest, OpenModesAndPathOnlyFiles)
{
	ASSERT_EQ(pt_mknod("/file", 0100644), 0);
	int fd = pt_open(AT_FDCWD, "/file", K_RDWR, 0);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(pt_file_mode(fd) & (FM_READ | FM_WRITE | FM_LSEEK | FM_OPENED),
		  unsigned(FM_READ | FM_WRITE | FM_LSEEK | FM_OPENED));
	EXPECT_EQ(pt_close(fd), 0);
	EXPECT_EQ(pt_close(fd), -EBADF);

	fd = pt_open(AT_FDCWD, "/file", K_PATH | K_RDWR, 0);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(pt_file_mode(fd), unsigned(FM_PATH | FM_OPENED));
	EXPECT_EQ(pt_close(fd), 0);
}

TEST_F(PathTest, CreationUsesTheUmaskAndTheCallersIds)
{
	pt_set_umask(022);
	pt_set_ids(100, 50, nullptr, 0);
	ASSERT_EQ(pt_chmod("/", 0777), 0);
	int fd = pt_open(AT_FDCWD, "/made", K_WRONLY | K_CREAT, 0666);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(pt_close(fd), 0);
	// The caller may not create where it may not write.
	ASSERT_EQ(pt_mkdir("/closed", 0755), 0);
	ASSERT_EQ(pt_chown("/closed", 0, 0), 0);
	EXPECT_EQ(pt_open(AT_FDCWD, "/closed/f", K_WRONLY | K_CREAT, 0666), -EACCES);
	EXPECT_EQ(pt_permission("/made", M_WRITE), 0);
	pt_set_ids(200, 50, nullptr, 0);
	EXPECT_EQ(pt_permission("/made", M_READ), 0);
	EXPECT_EQ(pt_permission("/made", M_WRITE), -EACCES); // 0666 & ~022
}

TEST_F(PathTest, TruncationAtOpen)
{
	ASSERT_EQ(pt_mknod("/empty", 0100644), 0);
	ASSERT_EQ(pt_mknod("/busy", 0100644), 0);
	ASSERT_EQ(pt_deny_write("/busy"), 0);
	int fd = pt_open(AT_FDCWD, "/empty", K_WRONLY | K_TRUNC, 0);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(pt_close(fd), 0);
	EXPECT_EQ(pt_open(AT_FDCWD, "/busy", K_WRONLY, 0), -ETXTBSY);
	EXPECT_EQ(pt_open(AT_FDCWD, "/busy", K_RDONLY | K_TRUNC, 0), -ETXTBSY);
	// The size goes to 0 through the attribute-change path, marked as an open's (0x8060).
	ASSERT_EQ(pt_set_size("/empty", 10), 0);
	fd = pt_open(AT_FDCWD, "/empty", K_WRONLY | K_TRUNC, 0);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(pt_close(fd), 0);
	EXPECT_EQ(pt_size("/empty"), 0);
	EXPECT_EQ(pt_truncate_attrs(), 0x8060u);
}

TEST_F(PathTest, KernelOpenBelowARoot)
{
	ASSERT_EQ(pt_mkdir("/r", 0755), 0);
	ASSERT_EQ(pt_mknod("/r/f", 0100644), 0);
	ASSERT_EQ(pt_mknod("/outside", 0100644), 0);
	ASSERT_EQ(pt_symlink("/f", "/r/abs"), 0);
	ASSERT_EQ(pt_symlink("/r", "/lr"), 0);
	EXPECT_EQ(pt_open_root("/r", "f", K_RDONLY), 0);
	EXPECT_EQ(pt_open_root("/r", "../outside", K_RDONLY), -ENOENT);
	EXPECT_EQ(pt_open_root("/r", "abs", K_RDONLY), 0); // "/" is the given root
}

// ---- Names of paths ----

TEST_F(PathTest, NamesOfMountedAndUnlinkedDentries)
{
	ASSERT_EQ(pt_mkdir("/mnt", 0755), 0);
	ASSERT_EQ(pt_mount("/mnt", 0), 0);
	ASSERT_EQ(pt_mkdir("/mnt/sub", 0755), 0);
	ASSERT_EQ(pt_mknod("/mnt/sub/f", 0100644), 0);
	char buf[64];
	ASSERT_EQ(pt_d_path("/mnt/sub/f", buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "/mnt/sub/f");
	ASSERT_EQ(pt_dentry_path("/mnt/sub/f", buf, sizeof(buf), 1), 0);
	EXPECT_STREQ(buf, "/sub/f"); // within its own file system
	ASSERT_EQ(pt_d_path("/", buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "/");

	int fd = pt_open(AT_FDCWD, "/mnt/sub/f", K_RDONLY, 0);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(pt_unlink("/mnt/sub/f"), 0);
	ASSERT_EQ(pt_file_name(fd, buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "/mnt/sub/f (deleted)");
	ASSERT_EQ(pt_file_dentry_path(fd, buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "/sub/f//deleted");
	// "/sub/f//deleted" and its NUL need 16 bytes.
	EXPECT_EQ(pt_file_dentry_path(fd, buf, 15), -ENAMETOOLONG);
	ASSERT_EQ(pt_file_dentry_path(fd, buf, 16), 0);
	EXPECT_STREQ(buf, "/sub/f//deleted");
	EXPECT_EQ(pt_close(fd), 0);

	// One byte short of "/mnt/sub" and its NUL.
	EXPECT_EQ(pt_d_path("/mnt/sub", buf, 8), -ENAMETOOLONG);
	ASSERT_EQ(pt_d_path("/mnt/sub", buf, 9), 0);
	EXPECT_STREQ(buf, "/mnt/sub");
}

TEST_F(PathTest, Getcwd)
{
	ASSERT_EQ(pt_mkdir("/w", 0755), 0);
	ASSERT_EQ(pt_mkdir("/w/x", 0755), 0);
	ASSERT_EQ(pt_chdir("/w/x"), 0);
	char buf[64];
	EXPECT_EQ(pt_getcwd(buf, 4), -ERANGE); // "/w/x" and its NUL need 5
	ASSERT_EQ(pt_getcwd(buf, 5), 5);
	EXPECT_STREQ(buf, "/w/x");

	// A working directory outside the root.
	ASSERT_EQ(pt_mkdir("/jail", 0755), 0);
	ASSERT_EQ(pt_chroot("/jail"), 0);
	ASSERT_EQ(pt_getcwd(buf, sizeof(buf)), 18);
	EXPECT_STREQ(buf, "(unreachable)/w/x");
}

TEST_F(PathTest, GetcwdOfARemovedDirectory)
{
	ASSERT_EQ(pt_mkdir("/gone", 0755), 0);
	ASSERT_EQ(pt_chdir("/gone"), 0);
	ASSERT_EQ(pt_rmdir("/gone"), 0);
	char buf[64];
	EXPECT_EQ(pt_getcwd(buf, sizeof(buf)), -ENOENT);
}

// ---- The simple library ----

TEST_F(PathTest, DirectoryListingKeepsItsPlaceAcrossChanges)
{
	ASSERT_EQ(pt_mkdir("/d", 0755), 0);
	for (const char *n : { "/d/a", "/d/b", "/d/c" })
		ASSERT_EQ(pt_mknod(n, 0100644), 0);
	struct file *dir = pt_filp_open("/d", K_RDONLY | K_DIRECTORY);
	ASSERT_NE(dir, nullptr);
	// A second reader's cursor is no entry of the directory.
	struct file *other = pt_filp_open("/d", K_RDONLY | K_DIRECTORY);
	ASSERT_NE(other, nullptr);
	char out[128];
	ASSERT_EQ(pt_readdir(other, 3, out, sizeof(out)), 0);

	ASSERT_EQ(pt_readdir(dir, 3, out, sizeof(out)), 0);
	std::string first = out; // ".", ".." and one child
	ASSERT_EQ(first.rfind(". .. ", 0), 0u) << first;
	std::string seen = first.substr(5);
	ASSERT_EQ(seen.size(), 2u);

	// A child created meanwhile neither repeats nor skips the ones left.
	ASSERT_EQ(pt_mknod("/d/n", 0100644), 0);
	ASSERT_EQ(pt_readdir(dir, 10, out, sizeof(out)), 0);
	std::string rest = out;
	EXPECT_EQ(rest.find(seen), std::string::npos) << first << "|" << rest;
	for (const char *n : { "a ", "b ", "c " })
		if (seen != n)
			EXPECT_NE(rest.find(n), std::string::npos) << n << " in " << rest;

	// Position 2 starts again at the first child; 3 skips it; past the end is empty.
	EXPECT_EQ(pt_dir_seek(dir, 2, 0), 2);
	ASSERT_EQ(pt_readdir(dir, 10, out, sizeof(out)), 0);
	std::string all = out;
	EXPECT_EQ(all.size(), 8u) << all;
	EXPECT_EQ(pt_dir_seek(dir, 3, 0), 3);
	ASSERT_EQ(pt_readdir(dir, 10, out, sizeof(out)), 0);
	EXPECT_EQ(std::string(out), all.substr(2)) << all;
	EXPECT_EQ(pt_dir_seek(dir, 100, 0), 100);
	ASSERT_EQ(pt_readdir(dir, 10, out, sizeof(out)), 0);
	EXPECT_STREQ(out, "");
	EXPECT_EQ(pt_dir_seek(dir, -200, 1), -EINVAL);
	EXPECT_EQ(pt_dir_seek(dir, 0, 2), -EINVAL);
	pt_fput(other);
	pt_fput(dir);
}

TEST_F(PathTest, NameOperationsAdjustLinkCounts)
{
	ASSERT_EQ(pt_mkdir("/p", 0755), 0);
	ASSERT_EQ(pt_mkdir("/q", 0755), 0);
	ASSERT_EQ(pt_mkdir("/p/sub", 0755), 0);
	ASSERT_EQ(pt_mknod("/p/sub/f", 0100644), 0);
	EXPECT_EQ(pt_rmdir("/p/sub"), -ENOTEMPTY);
	EXPECT_EQ(pt_nlink("/p"), 3);
	EXPECT_EQ(pt_nlink("/q"), 2);
	ASSERT_EQ(pt_rename("/p/sub", "/q/sub", 2), -EINVAL); // exchange is refused
	ASSERT_EQ(pt_mkdir("/q/full", 0755), 0);
	ASSERT_EQ(pt_mknod("/q/full/x", 0100644), 0);
	EXPECT_EQ(pt_rename("/p/sub", "/q/full", 0), -ENOTEMPTY);
	ASSERT_EQ(pt_rename("/p/sub", "/q/sub", 1), 0); // one link moves with the directory
	EXPECT_EQ(pt_nlink("/p"), 2);
	EXPECT_EQ(pt_nlink("/q"), 4);
}

TEST_F(PathTest, SuperBlockFromATable)
{
	ASSERT_EQ(pt_mkdir("/t", 0755), 0);
	host_log_clear();
	ASSERT_EQ(pt_mount_table("/t"), 0);
	EXPECT_NE(host_log().find("simple_fill_super: tbl passed in a files arraywith an index of 1!"),
		  std::string::npos)
		<< host_log();
	EXPECT_EQ(pt_ino("/t"), 1);
	EXPECT_EQ(pt_nlink("/t"), 2);
	EXPECT_EQ(pt_ino("/t/five"), 5);
	EXPECT_EQ(pt_ino("/t/one"), 1); // still created, beside the root's number
	EXPECT_EQ(pt_lookup("/t/two", 0, nullptr, 0), -ENOENT);
	pt_set_ids(100, 100, nullptr, 0);
	EXPECT_EQ(pt_permission("/t/five", M_READ), -EACCES); // 0600, owned by root
	EXPECT_EQ(pt_permission("/t/one", M_READ), 0);
}

extern "C" {
long simple_read_from_buffer(void *to, unsigned long count, long long *ppos, const void *from,
			     unsigned long available);
long simple_write_to_buffer(void *to, unsigned long available, long long *ppos, const void *from,
			    unsigned long count);
char *simple_transaction_get(struct file *file, const char *buf, unsigned long size);
void simple_transaction_set(struct file *file, unsigned long n);
long simple_transaction_read(struct file *file, char *buf, unsigned long size, long long *pos);
int simple_transaction_release(struct inode *inode, struct file *file);
int simple_attr_open(struct inode *inode, struct file *file, int (*get)(void *, unsigned long long *),
		     int (*set)(void *, unsigned long long), const char *fmt);
int simple_attr_release(struct inode *inode, struct file *file);
long simple_attr_read(struct file *file, char *buf, unsigned long len, long long *ppos);
long simple_attr_write(struct file *file, const char *buf, unsigned long len, long long *ppos);
int generic_check_addressable(unsigned blocksize_bits, unsigned long long num_blocks);
}

static long err_of(const void *p)
{
	long v = (long)p;
	return v < 0 && v >= -4095 ? v : 0;
}

TEST(LibfsBuffers, ReadAndWriteAtAPosition)
{
	const char src[] = "0123456789";
	char dst[16] = {};
	struct {
		long long pos;
		unsigned long count;
		long want;
		long long pos_after;
	} cases[] = {
		{ 0, 4, 4, 4 }, { 8, 10, 2, 10 }, { 10, 1, 0, 10 }, { 11, 1, 0, 11 }, { -1, 1, -EINVAL, -1 },
		{ 3, 0, 0, 3 },
	};
	for (auto &c : cases) {
		long long pos = c.pos;
		EXPECT_EQ(simple_read_from_buffer(dst, c.count, &pos, src, 10), c.want) << c.pos;
		EXPECT_EQ(pos, c.pos_after) << c.pos;
	}
	char area[8] = {};
	long long pos = 6;
	EXPECT_EQ(simple_write_to_buffer(area, sizeof(area), &pos, "abcd", 4), 2);
	EXPECT_EQ(std::string(area + 6, 2), "ab");
	EXPECT_EQ(pos, 8);
}

TEST_F(PathTest, TransactionFiles)
{
	struct file *f = pt_bare_file(nullptr);
	std::string big(4092, 'x');
	EXPECT_EQ(err_of(simple_transaction_get(f, big.c_str(), big.size())), -EFBIG);
	char out[16];
	long long pos = 0;
	EXPECT_EQ(simple_transaction_read(f, out, sizeof(out), &pos), 0); // nothing written yet

	char *req = simple_transaction_get(f, "ask", 3);
	ASSERT_EQ(err_of(req), 0);
	EXPECT_STREQ(req, "ask");
	EXPECT_EQ(err_of(simple_transaction_get(f, "again", 5)), -EBUSY);
	memcpy(req, "answer", 6);
	simple_transaction_set(f, 6);
	EXPECT_EQ(simple_transaction_read(f, out, sizeof(out), &pos), 6);
	EXPECT_EQ(std::string(out, 6), "answer");
	simple_transaction_release(pt_inode_of(f), f);
	pt_free_bare(f);
}

static unsigned long long attr_value;
static int attr_get(void *data, unsigned long long *val)
{
	*val = attr_value;
	return 0;
}
static int attr_set(void *data, unsigned long long val)
{
	attr_value = val;
	return 0;
}

TEST_F(PathTest, AttributeFiles)
{
	struct file *f = pt_bare_file(nullptr);
	ASSERT_EQ(simple_attr_open(pt_inode_of(f), f, attr_get, attr_set, "%llu\n"), 0);
	EXPECT_EQ(pt_mode_of(f) & FM_LSEEK, 0u); // not seekable

	attr_value = 123456;
	char out[8];
	long long pos = 0;
	ASSERT_EQ(simple_attr_read(f, out, 3, &pos), 3);
	attr_value = 7; // a continued read keeps the text of the first
	ASSERT_EQ(simple_attr_read(f, out + 3, 5, &pos), 4);
	EXPECT_EQ(std::string(out, 7), "123456\n");

	pos = 0;
	EXPECT_EQ(simple_attr_write(f, "0x10", 4, &pos), 4);
	EXPECT_EQ(attr_value, 16u);
	EXPECT_EQ(simple_attr_write(f, "12x", 3, &pos), -EINVAL);
	// Text longer than the 23 characters looked at is refused, not cut short.
	std::string longer(40, '1');
	EXPECT_EQ(simple_attr_write(f, longer.c_str(), longer.size(), &pos), -EINVAL);
	EXPECT_EQ(attr_value, 16u);
	simple_attr_release(pt_inode_of(f), f);

	struct file *ro = pt_bare_file(nullptr);
	ASSERT_EQ(simple_attr_open(pt_inode_of(ro), ro, attr_get, nullptr, "%llu\n"), 0);
	EXPECT_EQ(simple_attr_write(ro, "1", 1, &pos), -EACCES);
	simple_attr_release(pt_inode_of(ro), ro);
	pt_free_bare(ro);
	pt_free_bare(f);
}

TEST(Libfs, CheckAddressable)
{
	EXPECT_EQ(generic_check_addressable(13, 0), 0);
	EXPECT_EQ(generic_check_addressable(13, 1), -EINVAL);
	EXPECT_EQ(generic_check_addressable(8, 1), -EINVAL);
	EXPECT_EQ(generic_check_addressable(12, 1ULL << 32), 0);
	EXPECT_EQ(generic_check_addressable(12, (1ULL << 32) + 1), -EFBIG); // page index past 2^32 - 1
}

// ---- Sharing the root and working directory ----

TEST_F(PathTest, CloneWithAndWithoutSharing)
{
	ASSERT_EQ(pt_mkdir("/a", 0755), 0);
	ASSERT_EQ(pt_mkdir("/b", 0755), 0);
	char buf[32];

	ASSERT_EQ(pt_fork_fs(0x200), 0);
	EXPECT_EQ(pt_child_shares_fs(), 1);
	EXPECT_EQ(pt_fs_users(), 2);
	ASSERT_EQ(pt_chdir("/a"), 0);
	ASSERT_EQ(pt_child_cwd(buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "/a");
	pt_child_exit();
	EXPECT_EQ(pt_fs_users(), 1);

	ASSERT_EQ(pt_fork_fs(0), 0);
	EXPECT_EQ(pt_child_shares_fs(), 0);
	ASSERT_EQ(pt_chdir("/b"), 0);
	ASSERT_EQ(pt_child_cwd(buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "/a");
	pt_child_exit();

	pt_set_in_exec(1);
	EXPECT_EQ(pt_fork_fs(0x200), -EAGAIN);
	pt_set_in_exec(0);
}

TEST_F(PathTest, ChangingTheNamespaceRootMovesExactMatchesOnly)
{
	ASSERT_EQ(pt_mkdir("/new", 0755), 0);
	ASSERT_EQ(pt_mkdir("/below", 0755), 0);
	char buf[32];
	ASSERT_EQ(pt_chdir("/below"), 0);
	ASSERT_EQ(pt_fork_fs(0), 0); // the child: root "/", cwd "/below"
	ASSERT_EQ(pt_pivot_refs("/", "/new"), 0);
	ASSERT_EQ(pt_child_root(buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "/new"); // moved: it was exactly the old root
	ASSERT_EQ(pt_child_cwd(buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "/below"); // below the old root: kept
	pt_child_exit();
}

TEST_F(PathTest, CloseOfAFileNobodyHolds)
{
	ASSERT_EQ(pt_mknod("/f", 0100644), 0);
	struct file *f = pt_filp_open("/f", K_RDONLY);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(pt_filp_close_unheld(f), -EBADF);
	pt_fput(f);
}

// ---- Namespaces ----

TEST_F(PathTest, ACopiedNamespaceHasItsOwnMounts)
{
	ASSERT_EQ(pt_mkdir("/m", 0755), 0);
	ASSERT_EQ(pt_mount("/m", 0), 0);
	ASSERT_EQ(pt_mkdir("/m/inside", 0755), 0);
	ASSERT_EQ(pt_mkdir("/m/inside/deeper", 0755), 0);
	ASSERT_EQ(pt_mount("/m/inside/deeper", 0), 0);
	ASSERT_EQ(pt_mkdir("/m/inside/deeper/x", 0755), 0);
	ASSERT_EQ(pt_chdir("/m/inside"), 0);

	ASSERT_EQ(pt_unshare_ns(0), 0);
	// The same tree, through the copies; the working directory moved with it.
	EXPECT_EQ(pt_lookup("/m/inside/deeper/x", 0, nullptr, 0), 0);
	EXPECT_EQ(pt_is_mountpoint("/m/inside/deeper"), 1);
	char buf[32];
	ASSERT_EQ(pt_getcwd(buf, sizeof(buf)), 10);
	EXPECT_STREQ(buf, "/m/inside");
	EXPECT_EQ(pt_lookup("deeper/x", 0, nullptr, 0), 0);

	// Unmounting in the copy leaves the original alone.
	ASSERT_EQ(pt_umount("/m/inside/deeper"), 0);
	EXPECT_EQ(pt_lookup("/m/inside/deeper/x", 0, nullptr, 0), -ENOENT);
	EXPECT_EQ(pt_lookup_in_old("m/inside/deeper/x"), 0);
}

TEST_F(PathTest, ACopyForAnotherOwnerLocksWhatTheOriginalSets)
{
	enum { RO = 0x40, LOCK_ATIME = 0x40000, LOCK_RO = 0x400000, LOCKED = 0x800000 };
	ASSERT_EQ(pt_mkdir("/ro", 0755), 0);
	ASSERT_EQ(pt_mount("/ro", 1), 0);
	ASSERT_EQ(pt_mkdir("/rw", 0755), 0);
	ASSERT_EQ(pt_mount("/rw", 0), 0);
	ASSERT_EQ(pt_unshare_ns(1), 0);
	EXPECT_EQ(pt_mnt_flags("/ro") & (RO | LOCK_ATIME | LOCK_RO | LOCKED), RO | LOCK_ATIME | LOCK_RO | LOCKED);
	EXPECT_EQ(pt_mnt_flags("/rw") & (RO | LOCK_ATIME | LOCK_RO | LOCKED), LOCK_ATIME | LOCKED);
}

// ---- Write access ----

TEST_F(PathTest, WriteAccessThroughMountsOfOneSuperBlock)
{
	ASSERT_EQ(pt_mkdir("/m", 0755), 0);
	ASSERT_EQ(pt_mount("/m", 0), 0);
	ASSERT_EQ(pt_mkdir("/m/sub", 0755), 0);
	ASSERT_EQ(pt_mknod("/m/sub/f", 0100644), 0);
	ASSERT_EQ(pt_mkdir("/b", 0755), 0);
	ASSERT_EQ(pt_bind("/m/sub", "/b"), 0);

	// A read-only bind of a writable file system refuses writers; the original does not.
	ASSERT_EQ(pt_set_readonly("/b", 1), 0);
	EXPECT_EQ(pt_want_write("/b"), -EROFS);
	EXPECT_EQ(pt_open(AT_FDCWD, "/b/f", K_WRONLY, 0), -EROFS);
	EXPECT_EQ(pt_want_write("/m"), 0);
	ASSERT_EQ(pt_set_readonly("/b", 0), 0);

	// A writer on any mount of the super block holds off a read-only remount.
	int fd = pt_open(AT_FDCWD, "/b/f", K_WRONLY, 0);
	ASSERT_GE(fd, 0);
	int hold_left = -1;
	EXPECT_EQ(pt_prepare_remount_ro("/m", &hold_left), -EBUSY);
	EXPECT_EQ(hold_left, 0);
	EXPECT_EQ(pt_close(fd), 0);
	EXPECT_EQ(pt_prepare_remount_ro("/m", &hold_left), 0);
	EXPECT_EQ(hold_left, 0);
	// While the remount is being committed, writers are refused on every mount.
	EXPECT_EQ(pt_want_write("/m"), -EROFS);
	EXPECT_EQ(pt_want_write("/b"), -EROFS);
	pt_end_remount("/m");
	EXPECT_EQ(pt_want_write("/b"), 0);
}

TEST_F(PathTest, TemporaryFilesAreLinkableUnlessExclusive)
{
	ASSERT_EQ(pt_mkdir("/dir", 0755), 0);
	int fd = pt_open(AT_FDCWD, "/dir", K_TMPFILE_BIT | K_DIRECTORY | K_RDWR, 0600);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(pt_file_linkable(fd), 1);
	char buf[32];
	ASSERT_EQ(pt_file_name(fd, buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "/dir// (deleted)"); // named "/", never hashed
	EXPECT_EQ(pt_close(fd), 0);
	fd = pt_open(AT_FDCWD, "/dir", K_TMPFILE_BIT | K_DIRECTORY | K_RDWR | K_EXCL, 0600);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(pt_file_linkable(fd), 0);
	EXPECT_EQ(pt_close(fd), 0);
	// The directory's write permission is needed, as for any creation.
	pt_set_ids(100, 100, nullptr, 0);
	EXPECT_EQ(pt_open(AT_FDCWD, "/dir", K_TMPFILE_BIT | K_DIRECTORY | K_RDWR, 0600), -EACCES);
}

TEST_F(PathTest, ProtectedCreationInStickyDirectories)
{
	ASSERT_EQ(pt_mkdir("/world", 01777), 0);
	ASSERT_EQ(pt_chown("/world", 300, 300), 0);
	ASSERT_EQ(pt_mkdir("/group", 01770), 0);
	ASSERT_EQ(pt_chown("/group", 300, 50), 0);
	pt_set_caps(1UL << CAP_DAC_OVERRIDE); // to fill directories root does not own
	for (const char *d : { "/world", "/group" }) {
		ASSERT_EQ(pt_mknod((std::string(d) + "/reg").c_str(), 0100666), 0);
		ASSERT_EQ(pt_chown((std::string(d) + "/reg").c_str(), 100, 50), 0);
		ASSERT_EQ(pt_mknod((std::string(d) + "/fifo").c_str(), 0010666), 0);
		ASSERT_EQ(pt_chown((std::string(d) + "/fifo").c_str(), 100, 50), 0);
	}
	struct {
		const char *path;
		int fifos, regular;
		int flags;
		int want;
	} cases[] = {
		{ "/world/reg", 0, 0, K_RDWR | K_CREAT, 0 },
		{ "/world/reg", 0, 1, K_RDWR | K_CREAT, -EACCES },
		{ "/world/reg", 0, 1, K_RDWR, 0 },           // without O_CREAT the rule does not apply
		{ "/group/reg", 0, 1, K_RDWR | K_CREAT, 0 }, // level 1: world-writable directories only
		{ "/group/reg", 0, 2, K_RDWR | K_CREAT, -EACCES },
		{ "/world/fifo", 1, 0, K_RDONLY | K_CREAT, -EACCES },
		{ "/world/fifo", 0, 2, K_RDONLY | K_CREAT, 0 },
	};
	pt_set_caps(0);
	const unsigned grp[] = { 50 };
	for (auto &c : cases) {
		pt_set_ids(200, 1, grp, 1);
		pt_set_protected(c.fifos, c.regular);
		int fd = pt_open(AT_FDCWD, c.path, c.flags, 0666);
		if (c.want) {
			EXPECT_EQ(fd, c.want) << c.path << " " << c.fifos << " " << c.regular;
			continue;
		}
		EXPECT_GE(fd, 0) << c.path << " " << c.fifos << " " << c.regular;
		if (fd >= 0)
			EXPECT_EQ(pt_close(fd), 0);
	}
	pt_set_protected(0, 0);
}

TEST_F(PathTest, LockFreeWalksFallBackToReferences)
{
	ASSERT_EQ(pt_mkdir("/slow", 0755), 0);
	ASSERT_EQ(pt_mkdir("/slow/in", 0755), 0);
	ASSERT_EQ(pt_mkdir("/t", 0755), 0);
	ASSERT_EQ(pt_make_sleepy("/slow", "/l", "/t"), 0);
	pt_nonblock_refusals = 0;
	EXPECT_EQ(name("/slow/in"), "/slow/in");
	EXPECT_EQ(pt_nonblock_refusals, 1); // asked once without blocking, then with references
	pt_nonblock_refusals = 0;
	EXPECT_EQ(name("/l"), "/t");
	EXPECT_EQ(pt_nonblock_refusals, 1);
	// Errors found after the switch are the real ones, never ECHILD.
	EXPECT_EQ(pt_lookup("/slow/missing", 0, nullptr, 0), -ENOENT);
	pt_set_ids(100, 100, nullptr, 0);
	ASSERT_EQ(pt_chmod("/slow", 0700), 0);
	EXPECT_EQ(pt_lookup("/slow/in", 0, nullptr, 0), -EACCES);
}
