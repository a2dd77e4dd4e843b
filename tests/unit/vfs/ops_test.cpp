// Directory changes, attributes, stat, readdir, fcntl and statfs through
// the system calls, over the real path walk, mounts and caches.
#include "ops_fixture.h"

namespace {

// Each row runs on a fresh tree.
TEST_F(Ops, DirectoryChangeErrors)
{
	const std::vector<Case> cases = {
		{ "mkdir existing", [] { return sys_mkdir(U("/d"), 0755); }, -EEXIST_ },
		{ "mkdir trailing slash creates", [] { return sys_mkdir(U("/n/"), 0755); }, 0 },
		{ "mkdir in missing dir", [] { return sys_mkdir(U("/no/x"), 0755); }, -ENOENT_ },
		{ "mkdir below a file", [] { return sys_mkdir(U("/f/x"), 0755); }, -ENOTDIR_ },
		{ "mknod trailing slash", [] { return sys_mknod(U("/m/"), S_IFREG_ | 0644, 0); }, -ENOENT_ },
		{ "mknod directory type", [] { return sys_mknod(U("/m"), S_IFDIR_ | 0755, 0); }, -EPERM_ },
		{ "mknod unknown type", [] { return sys_mknod(U("/m"), 0xE000 | 0644, 0); }, -EINVAL_ },
		{ "mknod of \"..\"", [] { return sys_mknod(U("/d/.."), S_IFREG_ | 0644, 0); }, -EEXIST_ },
		{ "symlink trailing slash", [] { return sys_symlink(U("f"), U("/s/")); }, -ENOENT_ },
		{ "rmdir ending in .", [] { return sys_rmdir(U("/d/.")); }, -EINVAL_ },
		{ "rmdir ending in ..", [] { return sys_rmdir(U("/d/sub/..")); }, -ENOTEMPTY_ },
		{ "rmdir /", [] { return sys_rmdir(U("/")); }, -EBUSY_ },
		{ "rmdir non-empty", [] { return sys_rmdir(U("/d")); }, -ENOTEMPTY_ },
		{ "rmdir of a file", [] { return sys_rmdir(U("/f")); }, -ENOTDIR_ },
		{ "rmdir missing", [] { return sys_rmdir(U("/no")); }, -ENOENT_ },
		{ "unlink of a dir", [] { return sys_unlink(U("/e")); }, -EISDIR_ },
		{ "unlink dir with slash", [] { return sys_unlink(U("/e/")); }, -EISDIR_ },
		{ "unlink file with slash", [] { return sys_unlink(U("/f/")); }, -ENOTDIR_ },
		{ "unlink missing", [] { return sys_unlink(U("/no")); }, -ENOENT_ },
		{ "unlink of .", [] { return sys_unlink(U("/d/.")); }, -EISDIR_ },
		{ "unlinkat bad flag", [] { return sys_unlinkat(AT_FDCWD_, U("/f"), 0x1); }, -EINVAL_ },
		{ "unlinkat removedir of file", [] { return sys_unlinkat(AT_FDCWD_, U("/f"), AT_REMOVEDIR_); }, -ENOTDIR_ },
		{ "link a directory", [] { return sys_link(U("/d"), U("/x")); }, -EPERM_ },
		{ "link missing source", [] { return sys_link(U("/no"), U("/x")); }, -ENOENT_ },
		{ "link onto existing", [] { return sys_link(U("/f"), U("/d/f")); }, -EEXIST_ },
		{ "linkat bad flag", [] { return sys_linkat(AT_FDCWD_, U("/f"), AT_FDCWD_, U("/x"), 0x100); }, -EINVAL_ },
		{ "rename dir into own subdir", [] { return sys_rename(U("/d"), U("/d/sub/x")); }, -EINVAL_ },
		{ "rename onto own ancestor", [] { return sys_rename(U("/d/sub"), U("/d")); }, -ENOTEMPTY_ },
		{ "rename onto non-empty dir", [] { return sys_rename(U("/e"), U("/d")); }, -ENOTEMPTY_ },
		{ "rename dir onto file", [] { return sys_rename(U("/e"), U("/f")); }, -ENOTDIR_ },
		{ "rename file onto dir", [] { return sys_rename(U("/f"), U("/e")); }, -EISDIR_ },
		{ "rename file to name/", [] { return sys_rename(U("/f"), U("/g/")); }, -ENOTDIR_ },
		{ "rename file named/", [] { return sys_rename(U("/f/"), U("/g")); }, -ENOTDIR_ },
		{ "rename missing", [] { return sys_rename(U("/no"), U("/g")); }, -ENOENT_ },
		{ "rename /", [] { return sys_rename(U("/"), U("/g")); }, -EBUSY_ },
		{ "rename onto .", [] { return sys_rename(U("/f"), U("/d/.")); }, -EBUSY_ },
		{ "noreplace onto .", [] { return sys_renameat2(AT_FDCWD_, U("/f"), AT_FDCWD_, U("/d/."), RN_NOREPLACE_); }, -EEXIST_ },
		{ "unknown rename flag", [] { return sys_renameat2(AT_FDCWD_, U("/f"), AT_FDCWD_, U("/g"), 0x8); }, -EINVAL_ },
		{ "exchange with noreplace", [] { return sys_renameat2(AT_FDCWD_, U("/f"), AT_FDCWD_, U("/d/f"), RN_EXCHANGE_ | RN_NOREPLACE_); }, -EINVAL_ },
		{ "exchange with whiteout", [] { return sys_renameat2(AT_FDCWD_, U("/f"), AT_FDCWD_, U("/d/f"), RN_EXCHANGE_ | RN_WHITEOUT_); }, -EINVAL_ },
		{ "noreplace onto existing", [] { return sys_renameat2(AT_FDCWD_, U("/f"), AT_FDCWD_, U("/d/f"), RN_NOREPLACE_); }, -EEXIST_ },
		{ "exchange with missing", [] { return sys_renameat2(AT_FDCWD_, U("/f"), AT_FDCWD_, U("/g"), RN_EXCHANGE_); }, -ENOENT_ },
		{ "exchange into own subdir", [] { return sys_renameat2(AT_FDCWD_, U("/d"), AT_FDCWD_, U("/d/sub"), RN_EXCHANGE_); }, -EINVAL_ },
		{ "whiteout by fs without it", [] { return sys_renameat2(AT_FDCWD_, U("/f"), AT_FDCWD_, U("/g"), RN_WHITEOUT_); }, -EINVAL_ },
		{ "link loop", [] { sys_symlink(U("/loop"), U("/loop")); return sys_stat64(U("/loop"), nullptr); }, -ELOOP_ },
	};
	for (const Case &c : cases) {
		Fresh(0);
		EXPECT_EQ(c.op(), c.expect) << c.what;
	}
}

TEST_F(Ops, PrivilegeAndMountErrors)
{
	// Devices need the mknod capability; so does a whiteout rename.
	ox_set_caps(~(1UL << CAP_MKNOD_));
	EXPECT_EQ(sys_mknod(U("/c"), S_IFCHR_ | 0600, 0x0103), -EPERM_);
	EXPECT_EQ(sys_renameat2(AT_FDCWD_, U("/f"), AT_FDCWD_, U("/g"), RN_WHITEOUT_), -EPERM_);
	EXPECT_EQ(sys_mknod(U("/p"), S_IFIFO_ | 0600, 0), 0);
	ox_set_caps(~0UL);

	// A sticky directory: only the file's owner (or the directory's) removes it.
	ASSERT_EQ(sys_mkdir(U("/t"), 01777), 0);
	ox_set_caps(0);
	ox_set_ids(1, 1);
	ASSERT_EQ(sys_mknod(U("/t/x"), S_IFREG_ | 0666, 0), 0);
	ox_set_ids(2, 2);
	EXPECT_EQ(sys_unlink(U("/t/x")), -EPERM_);
	EXPECT_EQ(sys_rename(U("/t/x"), U("/t/y")), -EPERM_);
	ox_set_ids(1, 1);
	EXPECT_EQ(sys_unlink(U("/t/x")), 0);
	ox_set_ids(0, 0);
	ox_set_caps(~0UL);

	// A read-only mount: an existing name still reports EEXIST.
	ASSERT_EQ(ox_mount(nullptr, "/e", 1), 0);
	EXPECT_EQ(sys_mkdir(U("/e"), 0755), -EEXIST_);
	EXPECT_EQ(sys_mkdir(U("/e/."), 0755), -EEXIST_);
	EXPECT_EQ(sys_mkdir(U("/e/new"), 0755), -EROFS_);
	// A mount point cannot be removed.
	EXPECT_EQ(sys_rmdir(U("/e")), -EBUSY_);
	EXPECT_EQ(sys_rename(U("/e"), U("/e2")), -EBUSY_);

	// A bind of the same file system is another mount: no links or renames across.
	ASSERT_EQ(ox_mount("/d", "/d/sub", 0), 0);
	EXPECT_EQ(sys_link(U("/f"), U("/d/sub/g")), -EXDEV_);
	EXPECT_EQ(sys_rename(U("/f"), U("/d/sub/g")), -EXDEV_);
}

TEST_F(Ops, LinkLimit)
{
	Fresh(4);
	// The root has 2 links and /d and /e added one each: the limit is reached.
	ASSERT_EQ(ox_nlink("/"), 4);
	EXPECT_EQ(sys_mkdir(U("/x"), 0755), -EMLINK_);
	// Moving a directory to a parent at the limit is refused; within it, allowed.
	EXPECT_EQ(sys_rename(U("/d/sub"), U("/sub")), -EMLINK_);
	EXPECT_EQ(sys_rename(U("/e"), U("/e2")), 0);
	// Exchanging a file of the full root for a directory elsewhere would add a link to it.
	EXPECT_EQ(sys_renameat2(AT_FDCWD_, U("/f"), AT_FDCWD_, U("/d/sub"), RN_EXCHANGE_), -EMLINK_);
	// A file's link count is bounded the same way.
	ASSERT_EQ(sys_link(U("/f"), U("/d/f2")), 0);
	ASSERT_EQ(sys_link(U("/f"), U("/d/f3")), 0);
	ASSERT_EQ(sys_link(U("/f"), U("/d/f4")), 0);
	EXPECT_EQ(sys_link(U("/f"), U("/d/f5")), -EMLINK_);
}

TEST_F(Ops, RenameResults)
{
	long f = ox_ino("/f"), df = ox_ino("/d/f"), sub = ox_ino("/d/sub");

	// Onto itself through another name: nothing happens.
	ASSERT_EQ(sys_link(U("/f"), U("/h")), 0);
	EXPECT_EQ(sys_rename(U("/f"), U("/h")), 0);
	EXPECT_EQ(ox_ino("/f"), f);
	EXPECT_EQ(ox_ino("/h"), f);
	EXPECT_EQ(ox_nlink("/f"), 2);

	// Replacing a file: the target's inode loses its name.
	EXPECT_EQ(sys_rename(U("/h"), U("/d/f")), 0);
	EXPECT_EQ(ox_ino("/h"), -ENOENT_);
	EXPECT_EQ(ox_ino("/d/f"), f);
	EXPECT_EQ(ox_nlink("/f"), 2);
	(void)df;

	// Exchange of a file and a directory across parents: names swap, links follow.
	EXPECT_EQ(sys_renameat2(AT_FDCWD_, U("/f"), AT_FDCWD_, U("/d/sub"), RN_EXCHANGE_), 0);
	EXPECT_EQ(ox_ino("/f"), sub);
	EXPECT_EQ(ox_ino("/d/sub"), f);
	EXPECT_EQ(ox_nlink("/"), 5);
	EXPECT_EQ(ox_nlink("/d"), 2);
	EXPECT_EQ(ox_mode("/f") & 0xF000, S_IFDIR_);

	// A moved directory is found under its new name with its children.
	EXPECT_EQ(sys_rename(U("/d"), U("/e/d")), 0);
	EXPECT_EQ(ox_ino("/e/d/f"), f);
	EXPECT_EQ(ox_ino("/d"), -ENOENT_);

	// A removed directory is dead: nothing is created in it through a held working directory.
	ASSERT_EQ(sys_chdir(U("/e/d")), 0);
	ASSERT_EQ(sys_unlink(U("sub")), 0);
	ASSERT_EQ(sys_unlink(U("f")), 0);
	ASSERT_EQ(sys_rmdir(U("/e/d")), 0);
	EXPECT_EQ(sys_mkdir(U("x"), 0755), -ENOENT_);
	EXPECT_EQ(sys_mknod(U("y"), S_IFREG_ | 0644, 0), -ENOENT_);
	ASSERT_EQ(sys_chdir(U("/")), 0);
}

TEST_F(Ops, UnlinkedOpenFileGetsNoName)
{
	long fd = sys_open(U("/d/f"), O_RDWR_, 0);

	ASSERT_GE(fd, 0);
	ASSERT_EQ(sys_unlink(U("/d/f")), 0);
	EXPECT_EQ(sys_linkat((int)fd, U(""), AT_FDCWD_, U("/back"), ATF_EMPTY_PATH_), -ENOENT_);
	EXPECT_EQ(sys_close((unsigned)fd), 0);
	// Without the search capability an empty name is refused before any lookup.
	fd = sys_open(U("/f"), O_RDONLY_, 0);
	ox_set_caps(0);
	EXPECT_EQ(sys_linkat((int)fd, U(""), AT_FDCWD_, U("/back"), ATF_EMPTY_PATH_), -ENOENT_);
	ox_set_caps(~0UL);
	EXPECT_EQ(sys_linkat((int)fd, U(""), AT_FDCWD_, U("/back"), ATF_EMPTY_PATH_), 0);
	EXPECT_EQ(ox_ino("/back"), ox_ino("/f"));
	sys_close((unsigned)fd);
}

} // namespace
