// The inode writeback lists: where dirtying puts an inode and when it
// restamps it, the one wake-up of the flusher, and the order in which
// queue_io hands expired inodes to a pass.
#include <gtest/gtest.h>
#include <vector>

extern "C" {
void wbt_reset(void);
void wbt_set_jiffies(unsigned long j);
int wbt_wakeups(void);
void wbt_set_sb(int i, int sb);
void wbt_unhash(int i);
void wbt_set_state(int i, unsigned long bits);
unsigned long wbt_state(int i);
unsigned long wbt_dirtied_when(int i);
unsigned long wbt_dirtied_time_when(int i);
void wbt_mark(int i, int flags);
bool wbt_has_dirty_io(void);
int wbt_list(int which, int *out, int max);
void wbt_put_dirty(int i, unsigned long when);
int wbt_queue_io(unsigned long dirtied_before);
}

namespace {

constexpr int I_DIRTY_SYNC = 0x1, I_DIRTY_PAGES = 0x4, I_DIRTY_TIME = 0x800;
constexpr unsigned long INODE_SYNC_QUEUED = 0x20000;
enum { B_DIRTY, B_IO, B_MORE_IO, B_DIRTY_TIME };

std::vector<int> list(int which)
{
	int out[8];
	int n = wbt_list(which, out, 8);
	return std::vector<int>(out, out + n);
}

TEST(WritebackLists, TimestampsThenMetadata)
{
	wbt_reset();
	wbt_mark(0, I_DIRTY_TIME);
	EXPECT_EQ(list(B_DIRTY_TIME), std::vector<int>({0}));
	EXPECT_TRUE(list(B_DIRTY).empty());
	EXPECT_EQ(wbt_dirtied_when(0), 1000u);
	EXPECT_EQ(wbt_dirtied_time_when(0), 1000u);
	EXPECT_FALSE(wbt_has_dirty_io()); // dirty timestamps alone are no dirty io
	EXPECT_EQ(wbt_wakeups(), 0);

	// Metadata dirtied later: the inode moves to b_dirty with a fresh stamp.
	wbt_set_jiffies(1500);
	wbt_mark(0, I_DIRTY_SYNC);
	EXPECT_EQ(list(B_DIRTY), std::vector<int>({0}));
	EXPECT_TRUE(list(B_DIRTY_TIME).empty());
	EXPECT_EQ(wbt_state(0) & (I_DIRTY_TIME | I_DIRTY_SYNC), (unsigned long)I_DIRTY_SYNC);
	EXPECT_EQ(wbt_dirtied_when(0), 1500u);
	EXPECT_EQ(wbt_wakeups(), 1);

	// Timestamps of an inode with dirty metadata change nothing.
	wbt_mark(0, I_DIRTY_TIME);
	EXPECT_EQ(wbt_state(0) & I_DIRTY_TIME, 0u);
}

TEST(WritebackLists, DirtyInodesKeepTheirPlace)
{
	wbt_reset();
	wbt_mark(0, I_DIRTY_PAGES);
	wbt_set_jiffies(1100);
	wbt_mark(1, I_DIRTY_PAGES);
	// The flusher is woken when the context gains its first dirty inode only.
	EXPECT_EQ(wbt_wakeups(), 1);
	wbt_set_jiffies(1200);
	wbt_mark(0, I_DIRTY_SYNC); // already dirty: no move, no restamp
	EXPECT_EQ(list(B_DIRTY), std::vector<int>({0, 1}));
	EXPECT_EQ(wbt_dirtied_when(0), 1000u);

	// Unhashed regular files get the state but join no list; a queued inode stays put.
	wbt_unhash(2);
	wbt_mark(2, I_DIRTY_PAGES);
	EXPECT_EQ(wbt_state(2) & I_DIRTY_PAGES, (unsigned long)I_DIRTY_PAGES);
	wbt_set_state(3, INODE_SYNC_QUEUED);
	wbt_mark(3, I_DIRTY_PAGES);
	EXPECT_EQ(list(B_DIRTY), std::vector<int>({0, 1}));
}

TEST(WritebackLists, QueueIoGroupsBySuperBlockAndTreatsFutureStampsAsExpired)
{
	wbt_reset();
	// In age order: 0 of super block A, 1 of B, 2 of A; 3 is young; 4's stamp is
	// ahead of the clock (wrapped) and counts as expired.
	wbt_set_sb(1, 1);
	wbt_put_dirty(0, 100);
	wbt_put_dirty(1, 200);
	wbt_put_dirty(2, 300);
	wbt_put_dirty(3, 900);
	wbt_put_dirty(4, 5000);
	wbt_set_jiffies(1000);
	EXPECT_EQ(list(B_DIRTY), std::vector<int>({0, 1, 2, 3, 4}));
	// Expiry stops at the first young inode (3), so 4 waits behind it.
	EXPECT_EQ(wbt_queue_io(500), 3);
	EXPECT_EQ(list(B_IO), std::vector<int>({0, 2, 1})); // A's inodes together, oldest first
	EXPECT_EQ(list(B_DIRTY), std::vector<int>({3, 4}));
	for (int i : {0, 1, 2})
		EXPECT_TRUE(wbt_state(i) & INODE_SYNC_QUEUED) << i;

	wbt_reset();
	wbt_put_dirty(4, 5000);
	wbt_set_jiffies(1000);
	EXPECT_EQ(wbt_queue_io(500), 1);
	EXPECT_EQ(list(B_IO), std::vector<int>({4}));
}

} // namespace
