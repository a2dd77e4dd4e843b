// The dentry cache: lookups by (parent, name), negative entries, the LRU's
// second chance and its reclaim order, deletion and subtree shrinking.
#include <string>

#include "fixture.h"

using DentryCache = Vfs;

TEST_F(DentryCache, LookupFindsTheCachedEntryUnderItsOwnParentOnly)
{
	dentry *a = vfx_create(root, "a", true);
	dentry *b = vfx_create(root, "b", true);
	dentry *in_a = vfx_create(a, "same", false);
	dentry *in_b = vfx_create(b, "same", false);

	dentry *found = vfx_cached(a, "same");
	EXPECT_EQ(found, in_a);
	vfx_dput(found);
	found = vfx_cached(b, "same");
	EXPECT_EQ(found, in_b);
	vfx_dput(found);
	EXPECT_EQ(vfx_cached(root, "same"), nullptr);

	// A dropped entry is no longer found, though its holder keeps it.
	dentry *gone = vfx_lookup(a, "gone");
	vfx_d_drop(gone);
	EXPECT_EQ(vfx_cached(a, "gone"), nullptr);
	EXPECT_EQ(vfx_dcount(gone), 1);
	vfx_dput(gone);
	for (dentry *d : {in_a, in_b, a, b})
		vfx_dput(d);
}

TEST_F(DentryCache, NamesUpTo35BytesAreInlineLongerOnesExternal)
{
	const std::string n35(35, 'x'), n36(36, 'y');
	dentry *d35 = vfx_lookup(root, n35.c_str());
	dentry *d36 = vfx_lookup(root, n36.c_str());

	EXPECT_TRUE(vfx_name_inline(d35));
	EXPECT_FALSE(vfx_name_inline(d36));
	EXPECT_EQ(vfx_name(d35), n35);
	EXPECT_EQ(vfx_name(d36), n36);
	dentry *again = vfx_cached(root, n36.c_str());
	EXPECT_EQ(again, d36);
	vfx_dput(again);
	vfx_dput(d35);
	vfx_dput(d36);
}

TEST_F(DentryCache, NegativeEntriesAreCachedAndAnswerLaterLookups)
{
	dentry *miss = vfx_lookup(root, "missing");
	ASSERT_NE(miss, nullptr);
	EXPECT_TRUE(vfx_negative(miss));
	EXPECT_TRUE(vfx_hashed(miss));
	vfx_dput(miss);

	// Unused but cached: the next lookup gets the same negative entry.
	EXPECT_EQ(vfx_dcount(miss), 0);
	EXPECT_TRUE(vfx_on_lru(miss));
	dentry *again = vfx_cached(root, "missing");
	EXPECT_EQ(again, miss);
	EXPECT_TRUE(vfx_negative(again));
	vfx_dput(again);
}

TEST_F(DentryCache, ReclaimGivesReusedEntriesASecondChance)
{
	dentry *n1 = vfx_lookup(root, "n1");
	dentry *n2 = vfx_lookup(root, "n2");
	vfx_dput(n1);
	vfx_dput(n2);
	EXPECT_EQ(vfx_dentry_lru(root), 2u);
	EXPECT_FALSE(vfx_referenced(n1));

	// Used again: marked, not moved.
	vfx_dput(vfx_cached(root, "n1"));
	EXPECT_TRUE(vfx_referenced(n1));

	int freed = vfx_dentries_freed();
	// n1 comes first: its mark is cleared and it rotates; n2 is freed.
	EXPECT_EQ(vfx_prune_dcache(root, 2), 1);
	EXPECT_EQ(vfx_dentries_freed(), freed + 1);
	EXPECT_EQ(vfx_cached(root, "n2"), nullptr);
	dentry *kept = vfx_cached(root, "n1");
	ASSERT_EQ(kept, n1);
	vfx_dput(kept);

	// The lookup above marked it again: the next pass rotates, the one after frees.
	EXPECT_EQ(vfx_prune_dcache(root, 1), 0);
	EXPECT_EQ(vfx_prune_dcache(root, 1), 1);
	EXPECT_EQ(vfx_cached(root, "n1"), nullptr);
	EXPECT_EQ(vfx_dentries_freed(), freed + 2);
}

TEST_F(DentryCache, EntriesInUseAreTakenOffTheLruNotFreed)
{
	dentry *d = vfx_lookup(root, "busy");
	vfx_dput(d);
	ASSERT_TRUE(vfx_on_lru(d));
	d = vfx_cached(root, "busy"); // in use again, still listed
	int freed = vfx_dentries_freed();
	EXPECT_EQ(vfx_prune_dcache(root, 8), 1);
	EXPECT_EQ(vfx_dentries_freed(), freed);
	EXPECT_FALSE(vfx_on_lru(d));
	vfx_dput(d);
	EXPECT_TRUE(vfx_on_lru(d)); // the last put lists it again
}

TEST_F(DentryCache, DeleteMakesASoleUserNegativeAndUnhashesAShared)
{
	int evicted = vfx_evicted();
	dentry *sole = vfx_create(root, "sole", false);
	vfx_unlink(sole); // only the test's reference is left
	EXPECT_TRUE(vfx_negative(sole));
	EXPECT_TRUE(vfx_hashed(sole));
	EXPECT_EQ(vfx_evicted(), evicted + 1); // the last link and reference went
	vfx_dput(sole);

	dentry *shared = vfx_create(root, "shared", false);
	dentry *other = vfx_dget(shared);
	vfx_unlink(shared);
	EXPECT_FALSE(vfx_negative(shared));
	EXPECT_FALSE(vfx_hashed(shared));
	EXPECT_EQ(vfx_cached(root, "shared"), nullptr);
	EXPECT_EQ(vfx_evicted(), evicted + 1); // still open through the other holder
	vfx_dput(other);
	vfx_dput(shared); // the last put kills the unhashed entry and frees the inode
	EXPECT_EQ(vfx_evicted(), evicted + 2);
}

TEST_F(DentryCache, ShrinkingASubtreeFreesUnusedChildrenButNotTheTop)
{
	dentry *dir = vfx_create(root, "dir", true);
	dentry *busy = vfx_lookup(dir, "busy");
	vfx_dput(vfx_lookup(dir, "idle1"));
	vfx_dput(vfx_lookup(dir, "idle2"));

	vfx_shrink_parent(dir);
	EXPECT_EQ(vfx_cached(dir, "idle1"), nullptr);
	EXPECT_EQ(vfx_cached(dir, "idle2"), nullptr);
	dentry *still = vfx_cached(dir, "busy");
	EXPECT_EQ(still, busy);
	vfx_dput(still);
	dentry *top = vfx_cached(root, "dir");
	EXPECT_EQ(top, dir);
	vfx_dput(top);
	vfx_dput(busy);
	vfx_dput(dir);
}
