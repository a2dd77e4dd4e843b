// The mount calls over the path tests' file system ("tfs"): the flag word,
// new mounts, binds, remounts, moves, unmounts, propagation and pivot_root.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host.h"
#include "mount_kside.h"

enum : unsigned long {
	MS_RDONLY = 0x1, MS_NOSUID = 0x2, MS_REMOUNT = 0x20, MS_BIND = 0x1000, MS_MOVE = 0x2000,
	MS_REC = 0x4000, MS_UNBINDABLE = 0x20000, MS_PRIVATE = 0x40000, MS_SLAVE = 0x80000,
	MS_SHARED = 0x100000, MS_NOATIME = 0x400, MS_STRICTATIME = 0x1000000,
};
enum { MNT_FORCE = 1, MNT_DETACH = 2, MNT_EXPIRE = 4, UMOUNT_NOFOLLOW = 8 };
enum { K_NOSUID = 0x1, K_NOATIME = 0x8, K_RELATIME = 0x20, K_READONLY = 0x40 };
enum { K_WRONLY = 1, K_CREAT = 0x40 };
constexpr int CAP_SYS_ADMIN = 21;
constexpr int AT_FDCWD = -100;

class MountTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		pt_reset();
		pt_set_caps(1UL << CAP_SYS_ADMIN);
		mt_set_mount_max(100000);
	}

	void dirs(std::initializer_list<const char *> names)
	{
		for (const char *n : names)
			ASSERT_EQ(pt_mkdir(n, 0755), 0) << n;
	}

	bool exists(const char *path) { return pt_lookup(path, 0, nullptr, 0) == 0; }

	int create(const char *path)
	{
		int fd = pt_open(AT_FDCWD, path, K_WRONLY | K_CREAT, 0644);
		if (fd < 0)
			return fd;
		pt_close(fd);
		return 0;
	}
};

// ---- The flag word ----

TEST_F(MountTest, FlagWordIsDecodedBeforeAnythingElse)
{
	dirs({ "/m" });
	struct Row {
		unsigned long flags;
		const char *type;
		int result;
	} rows[] = {
		{ 0x80000000UL, "tfs", -EINVAL },         // refused bit
		{ 0xC0ED0000UL | 0x80000000UL, "tfs", 0 }, // the marker drops it along
		{ 0, "nosuchfs", -ENODEV },
		{ 0, nullptr, -EINVAL },                   // no type
		{ MS_SHARED | MS_PRIVATE, nullptr, -EINVAL },
	};
	for (const Row &r : rows) {
		EXPECT_EQ(mt_mount("none", "/m", r.type, r.flags), r.result) << std::hex << r.flags;
		if (r.result == 0)
			EXPECT_EQ(mt_umount("/m", 0), 0);
	}
}

TEST_F(MountTest, OldMarkerKeepsTheLowBits)
{
	dirs({ "/m" });
	ASSERT_EQ(mt_mount("none", "/m", "tfs", 0xC0ED0000UL | MS_RDONLY), 0);
	EXPECT_EQ(pt_mnt_flags("/m") & K_READONLY, K_READONLY);
	EXPECT_EQ(mt_sb_readonly("/m"), 1);
	EXPECT_EQ(create("/m/f"), -EROFS);
}

TEST_F(MountTest, AccessTimeFlags)
{
	dirs({ "/m" });
	ASSERT_EQ(mt_mount("none", "/m", "tfs", MS_NOSUID), 0);
	EXPECT_EQ(pt_mnt_flags("/m") & 0x7f, K_NOSUID | K_RELATIME);
	// A remount that names no access-time flag keeps the mount's.
	ASSERT_EQ(mt_mount("none", "/m", "tfs", MS_NOATIME), 0);
	EXPECT_EQ(pt_mnt_flags("/m") & 0x38, K_NOATIME);
	ASSERT_EQ(mt_mount(nullptr, "/m", nullptr, MS_REMOUNT | MS_BIND | MS_NOSUID), 0);
	EXPECT_EQ(pt_mnt_flags("/m") & 0x7f, K_NOATIME | K_NOSUID);
	ASSERT_EQ(mt_mount(nullptr, "/m", nullptr, MS_REMOUNT | MS_BIND | MS_STRICTATIME), 0);
	EXPECT_EQ(pt_mnt_flags("/m") & 0x7f, 0);
}

TEST_F(MountTest, UnprivilegedCallerIsRefused)
{
	dirs({ "/m", "/n" });
	ASSERT_EQ(mt_mount("none", "/n", "tfs", 0), 0);
	pt_set_caps(0);
	EXPECT_EQ(mt_mount("none", "/m", "tfs", 0), -EPERM);
	EXPECT_EQ(mt_mount("/n", "/m", nullptr, MS_BIND), -EPERM);
	EXPECT_EQ(mt_umount("/n", 0), -EPERM);
	EXPECT_EQ(mt_pivot_root("/n", "/n"), -EPERM);
	EXPECT_TRUE(pt_is_mountpoint("/n"));
	EXPECT_FALSE(pt_is_mountpoint("/m"));
}

TEST_F(MountTest, OptionsPageStopsAtUnreadableMemory)
{
	static char area[2 * 4096];
	char out[4096];

	memset(area, 'a', sizeof(area));
	// Readable for 10 bytes only: those are copied and the rest is zeroed.
	host_user_fault_range(area + 10, 100);
	ASSERT_EQ(mt_copy_options(area, out, sizeof(out)), 0);
	EXPECT_EQ(std::string(out, 12), std::string(10, 'a') + std::string(2, '\0'));
	EXPECT_EQ(out[4095], 0);
	// Not even the first byte: -EFAULT.
	host_user_fault_range(area, 100);
	EXPECT_EQ(mt_copy_options(area, out, sizeof(out)), -EFAULT);
	host_user_fault_clear();
	EXPECT_EQ(mt_copy_options(nullptr, out, 0), 0);
}

// ---- New mounts, binds, remounts ----

TEST_F(MountTest, NewMountAndUnmount)
{
	dirs({ "/m", "/m/under" });
	ASSERT_EQ(mt_mount("none", "/m", "tfs", 0), 0);
	EXPECT_FALSE(exists("/m/under"));
	EXPECT_EQ(create("/m/f"), 0);
	EXPECT_EQ(mt_umount("/m/f", 0), -EINVAL); // not a mount root
	EXPECT_EQ(mt_umount("/m", 0x10), -EINVAL);
	EXPECT_EQ(mt_umount("/m", 0), 0);
	EXPECT_TRUE(exists("/m/under"));
	EXPECT_EQ(mt_umount("/m", 0), -EINVAL);
}

TEST_F(MountTest, SameFileSystemOnItsOwnRootIsBusy)
{
	dirs({ "/m" });
	ASSERT_EQ(mt_mount("none", "/m", "tfs", 0), 0);
	// A second tfs is another super block: it stacks.
	EXPECT_EQ(mt_mount("none", "/m", "tfs", 0), 0);
	EXPECT_EQ(mt_umount("/m", 0), 0);
	EXPECT_EQ(mt_umount("/m", 0), 0);
}

TEST_F(MountTest, BindShowsTheSourceAndUnmountRestores)
{
	dirs({ "/a", "/a/in", "/b" });
	ASSERT_EQ(mt_mount("none", "/a", "tfs", 0), 0);
	dirs({ "/a/d", "/a/d/x" });
	EXPECT_EQ(mt_mount("", "/b", nullptr, MS_BIND), -EINVAL);
	EXPECT_EQ(mt_mount(nullptr, "/b", nullptr, MS_BIND), -EINVAL);
	ASSERT_EQ(mt_mount("/a/d", "/b", nullptr, MS_BIND), 0);
	EXPECT_TRUE(exists("/b/x"));
	EXPECT_EQ(pt_ino("/b/x"), pt_ino("/a/d/x"));
	EXPECT_EQ(mt_umount("/b", 0), 0);
	EXPECT_FALSE(exists("/b/x"));

	// A directory bound onto itself; unmounting it restores the previous view.
	ASSERT_EQ(mt_mount("/a/d", "/a/d", nullptr, MS_BIND), 0);
	EXPECT_TRUE(pt_is_mountpoint("/a/d"));
	EXPECT_EQ(mt_umount("/a/d", 0), 0);
	EXPECT_FALSE(pt_is_mountpoint("/a/d"));
}

TEST_F(MountTest, RecursiveBindCopiesSubmountsInsideTheSourceOnly)
{
	dirs({ "/a", "/b", "/c" });
	ASSERT_EQ(mt_mount("none", "/a", "tfs", 0), 0);
	dirs({ "/a/in", "/a/in/s", "/a/out" });
	ASSERT_EQ(mt_mount("none", "/a/in/s", "tfs", 0), 0);
	ASSERT_EQ(mt_mount("none", "/a/out", "tfs", 0), 0);
	dirs({ "/a/in/s/deep", "/a/out/o" });

	int before = mt_ns_mounts();
	ASSERT_EQ(mt_mount("/a/in", "/b", nullptr, MS_BIND | MS_REC), 0);
	EXPECT_EQ(mt_ns_mounts(), before + 2); // /a/in and /a/in/s, not /a/out
	EXPECT_TRUE(exists("/b/s/deep"));
	ASSERT_EQ(mt_mount("/a", "/c", nullptr, MS_BIND), 0);
	EXPECT_FALSE(exists("/c/in/s/deep")); // a plain bind takes no submount
	EXPECT_FALSE(exists("/c/out/o"));
	EXPECT_EQ(mt_umount("/c", 0), 0);
	ASSERT_EQ(mt_mount("/a", "/c", nullptr, MS_BIND | MS_REC), 0);
	EXPECT_TRUE(exists("/c/in/s/deep"));
	EXPECT_TRUE(exists("/c/out/o"));
	// A busy tree: the submounts hold the top.
	EXPECT_EQ(mt_umount("/c", 0), -EBUSY);
	EXPECT_EQ(mt_umount("/c", MNT_DETACH), 0);
	EXPECT_FALSE(exists("/c/in"));

	// An unbindable submount is left out of a recursive bind.
	ASSERT_EQ(mt_mount(nullptr, "/a/out", nullptr, MS_UNBINDABLE), 0);
	ASSERT_EQ(mt_mount("/a", "/c", nullptr, MS_BIND | MS_REC), 0);
	EXPECT_TRUE(exists("/c/in/s/deep"));
	EXPECT_FALSE(pt_is_mountpoint("/c/out"));
}

TEST_F(MountTest, ReadOnlyBindRemountAndWriters)
{
	dirs({ "/a", "/b" });
	ASSERT_EQ(mt_mount("none", "/a", "tfs", 0), 0);
	ASSERT_EQ(mt_mount("/a", "/b", nullptr, MS_BIND), 0);
	int fd = pt_open(AT_FDCWD, "/b/f", K_WRONLY | K_CREAT, 0644);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(mt_mount(nullptr, "/b", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY), -EBUSY);
	pt_close(fd);
	pt_run_task_work();
	ASSERT_EQ(mt_mount(nullptr, "/b", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY), 0);
	EXPECT_EQ(pt_want_write("/b"), -EROFS);
	EXPECT_EQ(pt_want_write("/a"), 0); // only this mount
	EXPECT_EQ(mt_sb_readonly("/a"), 0);
	ASSERT_EQ(mt_mount(nullptr, "/b", nullptr, MS_REMOUNT | MS_BIND), 0);
	EXPECT_EQ(pt_want_write("/b"), 0);
	// Remount of the super block makes every mount of it read-only.
	ASSERT_EQ(mt_mount(nullptr, "/b", nullptr, MS_REMOUNT | MS_RDONLY), 0);
	EXPECT_EQ(pt_want_write("/a"), -EROFS);
	dirs({ "/a2" });
	EXPECT_EQ(mt_mount(nullptr, "/a2", nullptr, MS_REMOUNT), -EINVAL); // not a mount root
}

// ---- Moves and unmounts ----

TEST_F(MountTest, MoveRules)
{
	dirs({ "/a", "/b", "/f" });
	ASSERT_EQ(mt_mount("none", "/a", "tfs", 0), 0);
	dirs({ "/a/d", "/a/mark" });
	ASSERT_EQ(create("/file"), 0);
	EXPECT_EQ(mt_mount("/a", "/a/d", nullptr, MS_MOVE), -ELOOP);
	EXPECT_EQ(mt_mount("/a/d", "/b", nullptr, MS_MOVE), -EINVAL); // not a mount root
	EXPECT_EQ(mt_mount("/", "/b", nullptr, MS_MOVE), -EINVAL);    // the namespace root
	EXPECT_EQ(mt_mount("/a", "/file", nullptr, MS_MOVE), -EINVAL); // directory onto a file
	EXPECT_EQ(mt_mount("", "/b", nullptr, MS_MOVE), -EINVAL);
	int before = mt_ns_mounts();
	ASSERT_EQ(mt_mount("/a", "/b", nullptr, MS_MOVE), 0);
	EXPECT_TRUE(exists("/b/mark"));
	EXPECT_FALSE(exists("/a/mark"));
	EXPECT_EQ(mt_ns_mounts(), before);
}

TEST_F(MountTest, BusyLazyAndExpiringUnmounts)
{
	dirs({ "/a" });
	ASSERT_EQ(mt_mount("none", "/a", "tfs", 0), 0);
	int fd = pt_open(AT_FDCWD, "/a/f", K_WRONLY | K_CREAT, 0644);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(mt_umount("/a", 0), -EBUSY);
	EXPECT_EQ(mt_umount("/a", MNT_EXPIRE), -EBUSY);
	EXPECT_EQ(mt_umount("/a", MNT_DETACH), 0);
	EXPECT_FALSE(pt_is_mountpoint("/a"));
	pt_close(fd);
	pt_run_task_work();

	ASSERT_EQ(mt_mount("none", "/a", "tfs", 0), 0);
	EXPECT_EQ(mt_umount("/a", MNT_EXPIRE | MNT_DETACH), -EINVAL);
	EXPECT_EQ(mt_umount("/a", MNT_EXPIRE | MNT_FORCE), -EINVAL);
	EXPECT_EQ(mt_umount("/a", MNT_EXPIRE), -EAGAIN);
	// A use in between clears the mark: the next call marks again.
	EXPECT_TRUE(exists("/a"));
	EXPECT_EQ(pt_mount_count("/a"), 1);
	EXPECT_EQ(mt_umount("/a", MNT_EXPIRE), -EAGAIN);
	EXPECT_EQ(mt_umount("/a", MNT_EXPIRE), 0);
	EXPECT_FALSE(pt_is_mountpoint("/a"));
}

TEST_F(MountTest, UnmountOfTheCallersRootRemountsItReadOnly)
{
	EXPECT_EQ(mt_umount("/", 0), 0);
	EXPECT_EQ(mt_sb_readonly("/"), 1);
	EXPECT_EQ(pt_want_write("/"), -EROFS);
	EXPECT_EQ(pt_lookup("/", 0, nullptr, 0), 0);
}

TEST_F(MountTest, MountLimit)
{
	dirs({ "/a", "/b", "/c" });
	ASSERT_EQ(mt_ns_mounts(), 1);
	mt_set_mount_max(3);
	ASSERT_EQ(mt_mount("none", "/a", "tfs", 0), 0);
	dirs({ "/a/s" });
	ASSERT_EQ(mt_mount("none", "/a/s", "tfs", 0), 0);
	EXPECT_EQ(mt_mount("none", "/b", "tfs", 0), -ENOSPC);
	mt_set_mount_max(4);
	// A recursive bind of two mounts does not fit in the one place left.
	EXPECT_EQ(mt_mount("/a", "/b", nullptr, MS_BIND | MS_REC), -ENOSPC);
	EXPECT_FALSE(pt_is_mountpoint("/b"));
	EXPECT_EQ(mt_mount("/a", "/b", nullptr, MS_BIND), 0);
	EXPECT_EQ(mt_ns_mounts(), 4);
}

// ---- Tree copies and detaching ----

TEST_F(MountTest, CollectedAndPrivateCopies)
{
	dirs({ "/a", "/b" });
	ASSERT_EQ(mt_mount("none", "/a", "tfs", 0), 0);
	dirs({ "/a/s", "/a/t" });
	ASSERT_EQ(mt_mount("none", "/a/s", "tfs", 0), 0);
	ASSERT_EQ(mt_mount("none", "/a/t", "tfs", 0), 0);
	ASSERT_EQ(mt_mount(nullptr, "/a", nullptr, MS_SHARED | MS_REC), 0);
	int before = mt_ns_mounts();
	// Private copies, unbindable mounts included, outside the namespace.
	ASSERT_EQ(mt_mount(nullptr, "/a/t", nullptr, MS_UNBINDABLE), 0);
	EXPECT_EQ(mt_collect_count("/a"), 3);
	EXPECT_EQ(mt_ns_mounts(), before);
	EXPECT_EQ(mt_clone_private("/a/s"), 0);
	EXPECT_EQ(mt_clone_private("/a/t"), -EINVAL);
}

TEST_F(MountTest, DetachingMountsOfARemovedDentry)
{
	dirs({ "/d" });
	int before = mt_ns_mounts();
	ASSERT_EQ(mt_mount("none", "/d", "tfs", 0), 0);
	ASSERT_EQ(mt_mount("none", "/d", "tfs", 0), 0); // stacked on the first
	ASSERT_EQ(mt_ns_mounts(), before + 2);
	EXPECT_EQ(mt_detach_mounts("/d"), 0);
	EXPECT_FALSE(pt_is_mountpoint("/d"));
	EXPECT_EQ(mt_ns_mounts(), before);
}

// ---- Propagation ----

class PropagationTest : public MountTest {
protected:
	// /s shared, /p its bind (a peer), with directories 1..6 in both.
	void SetUp() override
	{
		MountTest::SetUp();
		dirs({ "/s", "/p", "/q" });
		ASSERT_EQ(mt_mount("none", "/s", "tfs", 0), 0);
		dirs({ "/s/1", "/s/2", "/s/3", "/s/4", "/s/5", "/s/6" });
		ASSERT_EQ(mt_mount(nullptr, "/s", nullptr, MS_SHARED), 0);
		ASSERT_EQ(mt_mount("/s", "/p", nullptr, MS_BIND), 0);
	}
};

TEST_F(PropagationTest, PeersShareMountsAndUnmounts)
{
	ASSERT_EQ(mt_mount("none", "/s/1", "tfs", 0), 0);
	dirs({ "/s/1/x" });
	EXPECT_TRUE(exists("/p/1/x"));
	ASSERT_EQ(mt_mount("none", "/p/2", "tfs", 0), 0);
	dirs({ "/p/2/y" });
	EXPECT_TRUE(exists("/s/2/y"));
	EXPECT_EQ(mt_umount("/s/1", 0), 0);
	EXPECT_FALSE(pt_is_mountpoint("/p/1"));
	// A user of the copy keeps the original busy too.
	int fd = pt_open(AT_FDCWD, "/p/2/f", K_WRONLY | K_CREAT, 0644);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(mt_umount("/s/2", 0), -EBUSY);
	pt_close(fd);
	pt_run_task_work();
	EXPECT_EQ(mt_umount("/s/2", 0), 0);
	EXPECT_FALSE(pt_is_mountpoint("/p/2"));
	EXPECT_EQ(mt_ns_mounts(), 3);
}

TEST_F(PropagationTest, MoveOutOfASharedParentIsRefused)
{
	ASSERT_EQ(mt_mount("none", "/s/1", "tfs", 0), 0);
	EXPECT_EQ(mt_mount("/s/1", "/q", nullptr, MS_MOVE), -EINVAL);
}

TEST_F(PropagationTest, SlaveReceivesOnly)
{
	ASSERT_EQ(mt_mount(nullptr, "/p", nullptr, MS_SLAVE), 0);
	ASSERT_EQ(mt_mount("none", "/s/3", "tfs", 0), 0);
	dirs({ "/s/3/z" });
	EXPECT_TRUE(exists("/p/3/z"));
	ASSERT_EQ(mt_mount("none", "/p/4", "tfs", 0), 0);
	EXPECT_FALSE(pt_is_mountpoint("/s/4"));
	// The master's unmount reaches the slave.
	EXPECT_EQ(mt_umount("/s/3", 0), 0);
	EXPECT_FALSE(pt_is_mountpoint("/p/3"));
}

TEST_F(PropagationTest, SharedSlaveForwardsToItsOwnPeers)
{
	// /p a slave of /s and shared itself, with /q its peer.
	ASSERT_EQ(mt_mount(nullptr, "/p", nullptr, MS_SLAVE), 0);
	ASSERT_EQ(mt_mount(nullptr, "/p", nullptr, MS_SHARED), 0);
	ASSERT_EQ(mt_mount("/p", "/q", nullptr, MS_BIND), 0);
	ASSERT_EQ(mt_mount("none", "/s/5", "tfs", 0), 0);
	dirs({ "/s/5/v" });
	EXPECT_TRUE(exists("/p/5/v"));
	EXPECT_TRUE(exists("/q/5/v"));
	ASSERT_EQ(mt_mount("none", "/q/6", "tfs", 0), 0);
	EXPECT_TRUE(pt_is_mountpoint("/p/6"));
	EXPECT_FALSE(pt_is_mountpoint("/s/6"));
}

TEST_F(PropagationTest, PrivateAndUnbindable)
{
	ASSERT_EQ(mt_mount(nullptr, "/p", nullptr, MS_PRIVATE), 0);
	ASSERT_EQ(mt_mount("none", "/s/5", "tfs", 0), 0);
	EXPECT_FALSE(pt_is_mountpoint("/p/5"));
	EXPECT_EQ(mt_mount(nullptr, "/q", nullptr, MS_UNBINDABLE), -EINVAL); // not a mount root
	ASSERT_EQ(mt_mount(nullptr, "/p", nullptr, MS_UNBINDABLE), 0);
	EXPECT_EQ(mt_mount("/p", "/q", nullptr, MS_BIND), -EINVAL);
	// An unbindable tree cannot move into a shared mount.
	dirs({ "/s/6/deep" });
	ASSERT_EQ(mt_mount("/p", "/s/6/deep", nullptr, MS_MOVE), -EINVAL);
	EXPECT_EQ(mt_umount("/p", 0), 0);
}

TEST_F(PropagationTest, MasterMadePrivateFreesItsSlaves)
{
	ASSERT_EQ(mt_mount(nullptr, "/p", nullptr, MS_SLAVE), 0);
	ASSERT_EQ(mt_mount(nullptr, "/s", nullptr, MS_PRIVATE), 0);
	ASSERT_EQ(mt_mount("none", "/s/1", "tfs", 0), 0);
	EXPECT_FALSE(pt_is_mountpoint("/p/1"));
}

TEST_F(PropagationTest, CopyCoveredByATopperGoesAndTheTopperSlidesDown)
{
	ASSERT_EQ(mt_mount("none", "/s/1", "tfs", 0), 0);
	ASSERT_EQ(mt_mount("none", "/s/2", "tfs", 0), 0);
	// Private copies on /p, so that what is mounted on them stays there.
	ASSERT_EQ(mt_mount(nullptr, "/p/1", nullptr, MS_PRIVATE), 0);
	ASSERT_EQ(mt_mount(nullptr, "/p/2", nullptr, MS_PRIVATE), 0);
	// /p/1 is covered by a topper; /p/2 has a child inside it.
	ASSERT_EQ(mt_mount("none", "/p/1", "tfs", 0), 0);
	dirs({ "/p/1/top", "/p/2/in" });
	ASSERT_EQ(mt_mount("none", "/p/2/in", "tfs", 0), 0);

	EXPECT_EQ(mt_umount("/s/1", 0), 0);
	EXPECT_FALSE(pt_is_mountpoint("/s/1"));
	EXPECT_TRUE(exists("/p/1/top")); // the topper, now on /p itself
	EXPECT_EQ(mt_umount("/p/1", 0), 0);
	EXPECT_FALSE(pt_is_mountpoint("/p/1"));

	EXPECT_EQ(mt_umount("/s/2", 0), 0);
	EXPECT_FALSE(pt_is_mountpoint("/s/2"));
	EXPECT_TRUE(pt_is_mountpoint("/p/2/in")); // the copy with a child stays
	EXPECT_TRUE(pt_is_mountpoint("/p/2"));
}

TEST_F(PropagationTest, RecursiveChangeReachesTheWholeTree)
{
	ASSERT_EQ(mt_mount("none", "/s/1", "tfs", 0), 0);
	// /s and /s/1 made private together: a mount on /s/1 stays there.
	ASSERT_EQ(mt_mount(nullptr, "/s", nullptr, MS_PRIVATE | MS_REC), 0);
	dirs({ "/s/1/k" });
	ASSERT_EQ(mt_mount("none", "/s/1/k", "tfs", 0), 0);
	EXPECT_FALSE(pt_is_mountpoint("/p/1/k"));
}

// ---- pivot_root ----

class PivotTest : public MountTest {
protected:
	// The caller's root is /r, a mount; /r/new another mount below it.
	void SetUp() override
	{
		MountTest::SetUp();
		dirs({ "/r" });
		ASSERT_EQ(mt_mount("none", "/r", "tfs", 0), 0);
		dirs({ "/r/plain", "/r/other", "/r/new", "/r/oldmark" });
		ASSERT_EQ(mt_mount("none", "/r/new", "tfs", 0), 0);
		ASSERT_EQ(mt_mount("none", "/r/other", "tfs", 0), 0);
		dirs({ "/r/new/old", "/r/new/pd", "/r/new/newmark" });
		ASSERT_EQ(create("/r/file"), 0);
		ASSERT_EQ(pt_chroot("/r"), 0);
		ASSERT_EQ(pt_chdir("/"), 0);
	}
};

TEST_F(PivotTest, Errors)
{
	struct Row {
		const char *new_root, *put_old;
		int result;
	} rows[] = {
		{ "/", "/", -EBUSY },            // new_root is the root's mount
		{ "/plain", "/new", -EBUSY },     // likewise
		{ "/new", "/plain", -EBUSY },     // put_old on the root's mount
		{ "/new/pd", "/new/pd", -EINVAL }, // new_root is no mount root
		{ "/new", "/other", -EINVAL },    // put_old not below new_root
		{ "/file", "/new", -ENOTDIR },
		{ "/missing", "/new", -ENOENT },
	};
	for (const Row &r : rows)
		EXPECT_EQ(mt_pivot_root(r.new_root, r.put_old), r.result) << r.new_root << " " << r.put_old;
}

TEST_F(PivotTest, NewRootBecomesTheRootAndTheOldGoesBelow)
{
	ASSERT_EQ(mt_pivot_root("/new", "/new/old"), 0);
	// Seen from the namespace's root: new_root is where the old root was,
	// and the old root is on put_old.
	mt_root_to_ns_root();
	EXPECT_TRUE(exists("/r/newmark"));
	EXPECT_TRUE(exists("/r/old/oldmark"));
	EXPECT_TRUE(exists("/r/old/file"));
	EXPECT_TRUE(pt_is_mountpoint("/r/old/other"));
	EXPECT_EQ(mt_umount("/r/old", MNT_DETACH), 0);
	EXPECT_FALSE(exists("/r/old/oldmark"));
}

TEST_F(PivotTest, RootWithoutParentIsRefused)
{
	pt_reset();
	pt_set_caps(1UL << CAP_SYS_ADMIN);
	dirs({ "/n" });
	ASSERT_EQ(mt_mount("none", "/n", "tfs", 0), 0);
	dirs({ "/n/o" });
	// The namespace root has no parent to hang new_root on.
	EXPECT_EQ(mt_pivot_root("/n", "/n/o"), -EINVAL);
}
