// The notification core: marks kept in group order, duplicates, the
// summary mask and the inode reference of a connector, dispatch that calls
// each group once in order (inode and mount marks together), ignored masks
// and their clearing by a modify, the stop at a refused permission event,
// pinning of marks, and the event queue with its overflow event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "fsnotify_host.h"

namespace {

constexpr unsigned kAccess = 0x1, kModify = 0x2, kOpen = 0x20, kOverflow = 0x4000;
constexpr unsigned kOpenPerm = 0x10000, kOnChild = 0x08000000;
constexpr unsigned kSurviveModify = 0x01;
constexpr int kEEXIST = 17, kEPERM = 1;

class NotifyTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		nfx_boot();
		nfx_trace_clear();
		host_warnings_clear();
		live_before = host_kmalloc_live();
		obj = nfx_object_new();
	}
	void TearDown() override
	{
		for (fsnotify_group *g : groups)
			nfx_destroy_group(g);
		nfx_pump();
		// Every connector let go of its inode; nothing leaked.
		EXPECT_EQ(nfx_inode_refs(obj), 0);
		EXPECT_FALSE(nfx_inode_has_connector(obj));
		nfx_object_free(obj);
		EXPECT_EQ(host_kmalloc_live(), live_before);
		EXPECT_EQ(host_warnings(), 0);
	}
	fsnotify_group *group(unsigned prio, int id)
	{
		groups.push_back(nfx_group(prio, id));
		return groups.back();
	}
	fsnotify_mark *mark(fsnotify_group *g, bool mount, unsigned mask, unsigned ignored = 0,
			    unsigned flags = 0)
	{
		fsnotify_mark *m = nullptr;
		EXPECT_EQ(nfx_add_mark(g, obj, mount, mask, ignored, flags, 0, &m), 0);
		return m;
	}
	std::vector<fsnotify_group *> groups;
	nfx_object *obj = nullptr;
	long live_before = 0;
};

TEST_F(NotifyTest, MarksAreKeptInPriorityOrder)
{
	fsnotify_group *g0 = group(0, 0), *g2 = group(2, 2), *g1 = group(1, 1);

	mark(g0, false, kOpen);
	mark(g2, false, kOpen);
	mark(g1, false, kOpen);
	EXPECT_STREQ(nfx_order(obj, false), "2,1,0");
	EXPECT_EQ(nfx_inode_mask(obj), kOpen);
	EXPECT_EQ(nfx_inode_refs(obj), 1); // the connector's
}

TEST_F(NotifyTest, EqualPrioritiesGoByDescendingGroupAddress)
{
	fsnotify_group *a = group(0, 1), *b = group(0, 2);
	bool a_higher = (uintptr_t)a > (uintptr_t)b;

	mark(a, false, kOpen);
	mark(b, false, kOpen);
	mark(b, true, kOpen);
	mark(a, true, kOpen);
	EXPECT_STREQ(nfx_order(obj, false), a_higher ? "1,2" : "2,1");
	EXPECT_STREQ(nfx_order(obj, true), a_higher ? "1,2" : "2,1");
	// The same order when the event walks both lists, each group once.
	nfx_event(obj, kOpen, true);
	EXPECT_STREQ(nfx_trace(), a_higher ? "g1:r3:m20;g2:r3:m20;" : "g2:r3:m20;g1:r3:m20;");
}

TEST_F(NotifyTest, DuplicatesNeedPermission)
{
	fsnotify_group *g = group(0, 7), *other = group(1, 8);

	mark(g, false, kOpen);
	mark(other, false, kOpen);
	EXPECT_EQ(nfx_add_mark(g, obj, false, kAccess, 0, 0, 0, nullptr), -kEEXIST);
	EXPECT_EQ(nfx_inode_mask(obj), kOpen); // the refused mark left no trace
	EXPECT_EQ(nfx_add_mark(g, obj, false, kAccess, 0, 0, 1, nullptr), 0);
	EXPECT_STREQ(nfx_order(obj, false), "8,7,7");
	EXPECT_EQ(nfx_inode_mask(obj), kOpen | kAccess);
}

TEST_F(NotifyTest, LastMarkGoneDetachesTheConnector)
{
	fsnotify_group *g = group(0, 1);
	fsnotify_mark *m = mark(g, false, kOpen | kAccess);

	nfx_destroy_mark(m);
	EXPECT_EQ(nfx_inode_mask(obj), 0u);
	EXPECT_FALSE(nfx_inode_has_connector(obj));
	EXPECT_EQ(nfx_inode_refs(obj), 0);
	nfx_event(obj, kOpen, false);
	EXPECT_STREQ(nfx_trace(), "");
	// A new mark gets a new connector.
	mark(g, false, kOpen);
	EXPECT_TRUE(nfx_inode_has_connector(obj));
	EXPECT_EQ(nfx_inode_mask(obj), kOpen);
}

TEST_F(NotifyTest, DestroyingInodeMarksReleasesTheInodeAtOnce)
{
	fsnotify_group *g = group(0, 1);
	fsnotify_mark *m = mark(g, false, kOpen);

	nfx_get_mark(m); // another task still holds the mark
	nfx_destroy_inode_marks(obj);
	EXPECT_EQ(nfx_inode_refs(obj), 0);
	EXPECT_FALSE(nfx_inode_has_connector(obj));
	nfx_put_mark(m);
}

TEST_F(NotifyTest, DispatchCallsEachInterestedGroupOnceInOrder)
{
	struct Case {
		const char *what;
		unsigned mask;
		bool path;
		const char *calls;
	} cases[] = {
		// g2 has an inode and a mount mark: one call with both report bits.
		{ "open with a path", kOpen, true, "g2:r3:m20;g1:r1:m20;" },
		// Without a path the mount is not consulted.
		{ "open without a path", kOpen, false, "g2:r1:m20;g1:r1:m20;" },
		// Only g1's mark wants access.
		{ "access", kAccess, true, "g1:r1:m1;" },
		// A child's event reaches inode marks only: g2's mount mark wants modify.
		{ "child's modify", kModify | kOnChild, true, "" },
		{ "own modify", kModify, true, "g2:r3:m2;" },
	};
	fsnotify_group *g1 = group(0, 1), *g2 = group(1, 2);

	mark(g1, false, kOpen | kAccess | kOnChild);
	mark(g2, false, kOpen);
	mark(g2, true, kOpen | kModify);
	for (const Case &c : cases) {
		nfx_trace_clear();
		EXPECT_EQ(nfx_event(obj, c.mask, c.path), 0) << c.what;
		EXPECT_STREQ(nfx_trace(), c.calls) << c.what;
	}
}

TEST_F(NotifyTest, IgnoredMasksAndModify)
{
	fsnotify_group *g1 = group(0, 1), *g2 = group(0, 2);
	// g1's inode mark ignores opens, which its mount mark wants.
	fsnotify_mark *ign = mark(g1, false, 0, kOpen);
	fsnotify_mark *keep = mark(g2, false, kAccess, kOpen, kSurviveModify);

	mark(g1, true, kOpen);
	nfx_event(obj, kOpen, true);
	EXPECT_STREQ(nfx_trace(), "");
	// Nobody wants modify, yet it clears the ignored masks that do not survive it.
	nfx_event(obj, kModify, true);
	EXPECT_STREQ(nfx_trace(), "");
	EXPECT_EQ(nfx_mark_ignored(ign), 0u);
	EXPECT_EQ(nfx_mark_ignored(keep), kOpen);
	nfx_event(obj, kOpen, true);
	EXPECT_STREQ(nfx_trace(), "g1:r3:m20;");
}

TEST_F(NotifyTest, RefusedPermissionEventStopsTheWalk)
{
	fsnotify_group *lo = group(0, 1), *hi = group(2, 2);

	mark(lo, false, kOpenPerm | kOpen);
	mark(hi, false, kOpenPerm | kOpen);
	nfx_group_result(hi, -kEPERM);
	EXPECT_EQ(nfx_event(obj, kOpenPerm, true), -kEPERM);
	EXPECT_STREQ(nfx_trace(), "g2:r1:m10000;");
	// A failing handler of an ordinary event stops nothing and fails nothing.
	nfx_trace_clear();
	EXPECT_EQ(nfx_event(obj, kOpen, true), 0);
	EXPECT_STREQ(nfx_trace(), "g2:r1:m20;g1:r1:m20;");
}

TEST_F(NotifyTest, PinningFailsForADetachedMark)
{
	fsnotify_group *g = group(1, 1);
	fsnotify_mark *m = mark(g, false, kOpenPerm);

	ASSERT_TRUE(nfx_prepare_user_wait(m));
	EXPECT_EQ(nfx_user_waits(g), 1);
	nfx_finish_user_wait(m);
	EXPECT_EQ(nfx_user_waits(g), 0);

	nfx_get_mark(m);
	nfx_destroy_mark(m);
	EXPECT_FALSE(nfx_prepare_user_wait(m));
	EXPECT_EQ(nfx_user_waits(g), 0);
	nfx_put_mark(m);
}

TEST_F(NotifyTest, QueueLimitOverflowAndShutdown)
{
	fsnotify_group *g = group(0, 1);

	nfx_set_max_events(g, 2);
	EXPECT_EQ(nfx_queue_add(g, kOpen, true), 0);
	// A repeat of the tail event is folded into it.
	EXPECT_EQ(nfx_queue_add(g, kOpen, true), 1);
	EXPECT_EQ(nfx_queue_add(g, kAccess, true), 0);
	EXPECT_EQ(nfx_queue_add(g, kModify, true), 2);
	EXPECT_EQ(nfx_queue_add(g, kOpen, true), 2);
	EXPECT_STREQ(nfx_queue(g), "0x20,0x1,0x4000");
	// Once the reader took events, the queue takes new ones again, the overflow event too.
	EXPECT_EQ(nfx_queue_remove_first(g), kOpen);
	EXPECT_EQ(nfx_queue_remove_first(g), kAccess);
	EXPECT_EQ(nfx_queue_remove_first(g), kOverflow);
	EXPECT_EQ(nfx_queue_add(g, kOpen, false), 0);
	EXPECT_EQ(nfx_queue_add(g, kOpen, false), 0);
	EXPECT_EQ(nfx_queue_add(g, kOpen, false), 2);
	EXPECT_STREQ(nfx_queue(g), "0x20,0x20,0x4000");
	nfx_stop_queueing(g);
	EXPECT_EQ(nfx_queue_remove_first(g), kOpen);
	EXPECT_EQ(nfx_queue_add(g, kAccess, false), 2);
	EXPECT_STREQ(nfx_queue(g), "0x20,0x4000");
}

} // namespace
