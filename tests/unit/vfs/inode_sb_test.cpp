// The inode cache (lookup by number, the LRU and eviction, bad inodes,
// numbering), super-block lifetime (reuse by sget, kill at the last active
// reference, anonymous device numbers) and the file-system type registry.
#include <cstring>
#include <string>

#include "fixture.h"

using InodeCache = Vfs;

TEST_F(InodeCache, IgetReturnsOneInodePerNumberUntilItIsEvicted)
{
	inode *i = vfx_iget(root, 100);
	ASSERT_NE(i, nullptr);
	EXPECT_TRUE(vfx_inode_new(i));
	vfx_unlock_new(i);

	inode *same = vfx_iget(root, 100);
	EXPECT_EQ(same, i);
	EXPECT_FALSE(vfx_inode_new(same));
	EXPECT_EQ(vfx_icount(i), 2);
	vfx_iput(same);

	// The last put of a linked, hashed inode on a live file system caches it.
	int evicted = vfx_evicted();
	vfx_iput(i);
	EXPECT_TRUE(vfx_inode_on_lru(i));
	EXPECT_EQ(vfx_evicted(), evicted);
	inode *found = vfx_ilookup(root, 100);
	EXPECT_EQ(found, i);
	vfx_iput(found); // used again: marked for a second chance
	EXPECT_TRUE(vfx_inode_referenced(i));

	EXPECT_EQ(vfx_prune_icache(root, 1), 0); // rotated, mark cleared
	EXPECT_FALSE(vfx_inode_referenced(i));
	EXPECT_EQ(vfx_prune_icache(root, 1), 1);
	EXPECT_EQ(vfx_evicted(), evicted + 1);
	EXPECT_EQ(vfx_ilookup(root, 100), nullptr);

	// A new read of the number builds a new inode.
	inode *fresh = vfx_iget(root, 100);
	EXPECT_TRUE(vfx_inode_new(fresh));
	vfx_unlock_new(fresh);
	vfx_clear_nlink(fresh);
	vfx_iput(fresh); // no links: evicted at once
	EXPECT_EQ(vfx_evicted(), evicted + 2);
}

TEST_F(InodeCache, AnInodeThatCannotBeReadBecomesBadAndIsNotFoundAgain)
{
	inode *i = vfx_iget(root, 200);
	inode *holder = vfx_igrab(i); // found meanwhile by someone else
	vfx_iget_failed(i);
	EXPECT_TRUE(vfx_is_bad(holder));
	EXPECT_EQ(vfx_ilookup(root, 200), nullptr);
	inode *fresh = vfx_iget(root, 200);
	EXPECT_NE(fresh, holder);
	EXPECT_FALSE(vfx_is_bad(fresh));
	vfx_unlock_new(fresh);
	vfx_iput(fresh);
	vfx_iput(holder);
}

TEST_F(InodeCache, InsertLockedRefusesALiveNumber)
{
	inode *live = vfx_iget(root, 300);
	vfx_unlock_new(live);
	EXPECT_EQ(vfx_insert_locked(root, 300), -16); // EBUSY
	EXPECT_EQ(vfx_insert_locked(root, 301), 0);
	vfx_iput(live);
}

TEST_F(InodeCache, PseudoNumbersComeInBatchesThatFollowEachOther)
{
	// One CPU: each new batch of 1024 starts where the last one ended.
	unsigned int prev = vfx_next_ino();
	for (int i = 0; i < 3000; i++) {
		unsigned int n = vfx_next_ino();
		ASSERT_EQ(n, prev + 1);
		prev = n;
	}
}

TEST_F(InodeCache, IuniqueSkipsNumbersInUseOnTheSameSuperBlock)
{
	unsigned long first = vfx_iunique(root, 5000);
	EXPECT_EQ(first, 5001u);
	inode *taken = vfx_iget(root, 5002);
	vfx_unlock_new(taken);
	EXPECT_EQ(vfx_iunique(root, 5000), 5003u);
	vfx_iput(taken);
}

TEST_F(InodeCache, PrivilegeRemovalOnWriteFollowsTheModeBits)
{
	struct {
		unsigned int mode;
		int kill;
	} cases[] = {
		{0102755, 0x1000}, // set-group-ID with group execute
		{0102745, 0},      // set-group-ID without group execute: mandatory locking
		{0106755, 0x1800}, // both
		{0104755, 0x800},
		{0040755 | 06000, 0}, // directories are left alone
		{0100755, 0},
	};
	dentry *f = vfx_create(root, "suid", false);
	for (auto &c : cases)
		EXPECT_EQ(vfx_should_remove_suid(f, c.mode), c.kill) << std::oct << c.mode;
	vfx_should_remove_suid(f, 0100644);
	vfx_dput(f);
}

using SuperBlocks = Vfs;

TEST_F(SuperBlocks, SingleInstanceIsReusedAndKilledWithTheLastActiveReference)
{
	int killed = vfx_killed();
	dentry *r1 = vfx_mount(true);
	dentry *r2 = vfx_mount(true);
	ASSERT_NE(r1, nullptr);
	EXPECT_EQ(r1, r2);
	super_block *sb = vfx_sb(r1);
	EXPECT_EQ(vfx_sb_active(sb), 2);

	vfx_umount(r2);
	EXPECT_EQ(vfx_killed(), killed);
	EXPECT_TRUE(vfx_sb_hashed(sb));
	vfx_umount(r1);
	EXPECT_EQ(vfx_killed(), killed + 1);

	// The next mount builds a new instance.
	dentry *r3 = vfx_mount(true);
	EXPECT_EQ(vfx_sb_active(vfx_sb(r3)), 1);
	vfx_umount(r3);
}

TEST_F(SuperBlocks, NodevMountsGetTheirOwnInstancesAndAnonymousDevices)
{
	dentry *other = vfx_mount(false);
	EXPECT_NE(vfx_sb(other), vfx_sb(root));
	unsigned int dev = vfx_sb_dev(vfx_sb(other));
	EXPECT_NE(dev, vfx_sb_dev(vfx_sb(root)));
	EXPECT_EQ(dev >> 20, 0u); // major 0
	EXPECT_NE(dev, 0u);       // minor 0 is never handed out
	vfx_umount(other);

	// Its number is free again.
	unsigned int again;
	ASSERT_EQ(vfx_anon_dev(&again), 0);
	EXPECT_EQ(again, dev);
	vfx_free_anon_dev(again);
}

TEST_F(SuperBlocks, UnmountWithABusyInodeKeepsTheSuperBlockForIt)
{
	dentry *other = vfx_mount(false);
	super_block *sb = vfx_sb(other);
	inode *leak = vfx_iget(other, 42);
	vfx_unlock_new(leak);

	int killed = vfx_killed();
	vfx_umount(other);
	EXPECT_EQ(vfx_killed(), killed + 1);
	EXPECT_FALSE(vfx_sb_hashed(sb));
	// Let every deferred free run: the super block must survive them.
	host_rcu_grace_period();
	host_workqueue_pump(100);
	EXPECT_GE(vfx_sb_count(sb), 1);
	vfx_iput(leak); // evicted through its still valid super block
	host_rcu_grace_period();
	host_workqueue_pump(100);
}

TEST(FileSystemTypes, RegistryByNameInRegistrationOrder)
{
	vfx_boot();
	EXPECT_TRUE(vfx_have_type("memfs"));
	EXPECT_FALSE(vfx_have_type("nosuchfs"));
	EXPECT_FALSE(vfx_have_type("memfs.sub")); // no subtypes for this type
	EXPECT_EQ(vfx_register("memfs", 0), -16);  // EBUSY: the name is taken
	ASSERT_EQ(vfx_register("blockfs", 1), 0);
	ASSERT_EQ(vfx_register("subfs", 4), 0);
	EXPECT_TRUE(vfx_have_type("subfs.part"));

	char buf[4096];
	int len = vfx_fs_list(buf);
	std::string list(buf, (size_t)len);
	EXPECT_EQ(list.find("nodev\tmemfs\n"), 0u);
	EXPECT_NE(list.find("nodev\tmemfs_single\n\tblockfs\nnodev\tsubfs\n"), std::string::npos);
}
