// Kobjects and ksets: names and paths, adding and its failures, kset
// membership, the release order, and the namespace-type registry.
#include <gtest/gtest.h>

#include <string>

#include "devmodel_host.h"
#include "host.h"

namespace {

constexpr int KOBJ_ADD = 0;
constexpr int KERNFS_DIR = 1;

class Kobjects : public ::testing::Test {
protected:
	void SetUp() override
	{
		dmx_boot();
		dmx_trace_clear();
		host_warnings_clear();
		host_log_clear();
	}
};

TEST_F(Kobjects, SlashesInAFormattedNameBecomeBangsButARenameKeepsThem)
{
	kobject *k = dmx_kobj_alloc();
	ASSERT_EQ(dmx_kobj_add(k, nullptr, "%s", "ka/b/c"), 0);
	EXPECT_STREQ(dmx_kobj_name(k), "ka!b!c");
	EXPECT_EQ(dmx_sysfs_kind("ka!b!c"), KERNFS_DIR);
	EXPECT_STREQ(dmx_kobj_path(k), "/ka!b!c");

	kobject *child = dmx_kobj_alloc();
	ASSERT_EQ(dmx_kobj_add(child, k, "%s", "kid"), 0);
	EXPECT_STREQ(dmx_kobj_path(child), "/ka!b!c/kid");
	ASSERT_EQ(dmx_kobj_rename(child, "x/y"), 0);
	EXPECT_STREQ(dmx_kobj_name(child), "x/y");

	dmx_kobj_put(child);
	dmx_kobj_put(k);
	EXPECT_EQ(dmx_sysfs_kind("ka!b!c"), 0);
}

TEST_F(Kobjects, EmptyNameAndDuplicateNameAreRefused)
{
	kobject *empty = dmx_kobj_alloc();
	EXPECT_EQ(dmx_kobj_add(empty, nullptr, "%s", ""), -22);
	EXPECT_GE(host_warnings(), 1);
	EXPECT_FALSE(dmx_kobj_in_sysfs(empty));
	dmx_kobj_put(empty);

	kobject *first = dmx_kobj_alloc();
	kobject *second = dmx_kobj_alloc();
	ASSERT_EQ(dmx_kobj_add(first, nullptr, "%s", "twice"), 0);
	EXPECT_EQ(dmx_kobj_add(second, nullptr, "%s", "twice"), -17);
	EXPECT_NE(host_log().find("kobject_add_internal failed for twice with -EEXIST, don't try to register things "
				  "with the same name in the same directory."),
		  std::string::npos);
	EXPECT_FALSE(dmx_kobj_in_sysfs(second));
	EXPECT_EQ(dmx_kobj_parent(second), nullptr);
	EXPECT_TRUE(dmx_kobj_in_sysfs(first));
	EXPECT_EQ(dmx_sysfs_kind("twice"), KERNFS_DIR);
	dmx_kobj_put(second);
	EXPECT_EQ(dmx_sysfs_kind("twice"), KERNFS_DIR); // the first one's directory stays
	dmx_kobj_put(first);
	EXPECT_EQ(dmx_sysfs_kind("twice"), 0);
}

TEST_F(Kobjects, MemberWithoutParentLivesUnderItsKsetAndLeavesItOnRelease)
{
	kset *set = dmx_kset_create("kset_a", nullptr);
	ASSERT_NE(set, nullptr);
	kobject *k = dmx_kobj_alloc();
	dmx_kobj_set_kset(k, set);
	int set_refs = dmx_kobj_refs(dmx_kset_kobj(set));
	ASSERT_EQ(dmx_kobj_add(k, nullptr, "%s", "member"), 0);
	EXPECT_EQ(dmx_kobj_parent(k), dmx_kset_kobj(set));
	EXPECT_EQ(dmx_sysfs_kind("kset_a/member"), KERNFS_DIR);
	EXPECT_EQ(dmx_kset_members(set), 1);
	// One reference for the parent link, one for the membership.
	EXPECT_EQ(dmx_kobj_refs(dmx_kset_kobj(set)), set_refs + 2);

	kobject *found = dmx_kset_find(set, "member");
	EXPECT_EQ(found, k);
	EXPECT_EQ(dmx_kobj_refs(k), 2);
	dmx_kobj_put(found);
	EXPECT_EQ(dmx_kset_find(set, "nobody"), nullptr);

	dmx_kobj_put(k);
	EXPECT_EQ(dmx_kset_members(set), 0);
	EXPECT_EQ(dmx_kobj_refs(dmx_kset_kobj(set)), set_refs);
	EXPECT_EQ(dmx_sysfs_kind("kset_a/member"), 0);
}

TEST_F(Kobjects, LastPutSendsRemoveThenDeletesThenReleases)
{
	kset *set = dmx_kset_create("kset_b", nullptr);
	kobject *k = dmx_kobj_alloc();
	dmx_kobj_set_kset(k, set);
	ASSERT_EQ(dmx_kobj_add(k, nullptr, "%s", "announced"), 0);
	uint64_t before = dmx_seqnum();
	ASSERT_EQ(dmx_kobj_uevent(k, KOBJ_ADD), 0);
	EXPECT_EQ(dmx_seqnum(), before + 1);

	dmx_trace_clear();
	dmx_kobj_put(k);
	// "remove" went out (one more event), then release saw the object out of sysfs.
	EXPECT_EQ(dmx_seqnum(), before + 2);
	EXPECT_STREQ(dmx_trace(), "release announced insysfs=0;");
	EXPECT_EQ(dmx_sysfs_kind("kset_b/announced"), 0);

	// An object whose "add" was never sent sends nothing at release.
	kobject *quiet = dmx_kobj_alloc();
	dmx_kobj_set_kset(quiet, set);
	ASSERT_EQ(dmx_kobj_add(quiet, nullptr, "%s", "quiet"), 0);
	uint64_t now = dmx_seqnum();
	dmx_kobj_put(quiet);
	EXPECT_EQ(dmx_seqnum(), now);
}

TEST_F(Kobjects, OnlyTheNetworkNamespaceTypeRegistersAndOnlyOnce)
{
	EXPECT_EQ(dmx_ns_type_register(0), -22);
	EXPECT_EQ(dmx_ns_type_register(2), -22);
	EXPECT_EQ(dmx_ns_type_register(1), 0);
	EXPECT_EQ(dmx_ns_type_register(1), -16);
}

} // namespace
