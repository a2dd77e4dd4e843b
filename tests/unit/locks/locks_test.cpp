// The lock engines where user space cannot reach: a missing spare record
// (nothing may change), a lock manager's owner identity, hash key,
// references and notifications, unqueueing a waiter, locks left on an
// inode that goes, and the lease conflict rule of delegations and layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "locks_host.h"

namespace {

constexpr int RD = 0, WR = 1, UN = 2;
constexpr long long EOF_ = -1;
constexpr int K_ENOLCK = 37, K_EDEADLK = 35, K_EAGAIN = 11, K_ENOENT = 2;
constexpr unsigned int DELEG = 4, LEASE = 32, LAYOUT = 2048;

struct Lock {
	int type;
	long long start, end;
	bool operator==(const Lock &o) const { return type == o.type && start == o.start && end == o.end; }
};

std::vector<Lock> Posix(int n = 0)
{
	lkx_lock out[16];
	int k = lkx_posix_list(n, out, 16);
	std::vector<Lock> v;
	for (int i = 0; i < k; i++)
		v.push_back({out[i].type, out[i].start, out[i].end});
	return v;
}

class Locks : public ::testing::Test {
protected:
	void SetUp() override
	{
		lkx_reset();
		lkx_inode(0, 0x800001, 5678);
		lkx_inode(1, 0x800001, 5679);
		host_log_clear();
		live = host_kmalloc_live();
	}
	void TearDown() override
	{
		lkx_reset();
		EXPECT_EQ(host_kmalloc_live(), live) << "records leaked";
		EXPECT_EQ(lkx_owner_refs(), 0) << "owner references unbalanced";
	}
	long live = 0;
};

// Without spare records every request that needs one fails with ENOLCK and
// leaves the owner's locks exactly as they were; one that needs none works.
TEST_F(Locks, MissingSpareChangesNothing)
{
	ASSERT_EQ(lkx_posix(0, 1, LKX_PLAIN, RD, 0, 99, false, nullptr), 0);
	ASSERT_EQ(lkx_posix(0, 1, LKX_PLAIN, WR, 200, 299, false, nullptr), 0);
	const std::vector<Lock> before = Posix();

	struct Case {
		int type;
		long long start, end;
	} cases[] = {
		{WR, 40, 59},   // splits the read lock: both spares
		{UN, 40, 59},   // splits it too
		{RD, 400, 499}, // a new lock
		{RD, 150, 250}, // replaces part of the write lock
	};
	for (const Case &c : cases) {
		host_kmalloc_fail(0, 2);
		EXPECT_EQ(lkx_posix(0, 1, LKX_PLAIN, c.type, c.start, c.end, false, nullptr), -K_ENOLCK)
			<< c.type << " " << c.start << "-" << c.end;
		host_kmalloc_fail(0, 0);
		EXPECT_EQ(Posix(), before);
	}
	// Only the second spare missing: a split still fails whole.
	host_kmalloc_fail(1, 1);
	EXPECT_EQ(lkx_posix(0, 1, LKX_PLAIN, WR, 40, 59, false, nullptr), -K_ENOLCK);
	host_kmalloc_fail(0, 0);
	EXPECT_EQ(Posix(), before);
	// Merging with an existing lock and unlocking everything need no spare.
	host_kmalloc_fail(0, 2);
	EXPECT_EQ(lkx_posix(0, 1, LKX_PLAIN, RD, 100, 120, false, nullptr), 0);
	host_kmalloc_fail(0, 0);
	EXPECT_EQ(Posix(), (std::vector<Lock>{{RD, 0, 120}, {WR, 200, 299}}));
	host_kmalloc_fail(0, 4);
	EXPECT_EQ(lkx_posix(0, 1, LKX_PLAIN, UN, 0, EOF_, false, nullptr), 0);
	host_kmalloc_fail(0, 0);
	EXPECT_TRUE(Posix().empty());
}

// A manager's owners are equal by its own comparison: locks of one client
// merge and never conflict, whatever the owner pointers.
TEST_F(Locks, ManagerOwnerIdentity)
{
	EXPECT_EQ(lkx_posix(0, 101, LKX_MANAGED, WR, 0, 9, false, nullptr), 0);
	EXPECT_EQ(lkx_posix(0, 102, LKX_MANAGED, WR, 10, 19, false, nullptr), 0);
	EXPECT_EQ(Posix(), (std::vector<Lock>{{WR, 0, 19}}));
	EXPECT_EQ(lkx_posix(0, 201, LKX_MANAGED, RD, 5, 5, false, nullptr), -K_EAGAIN);

	// The test copies the conflicting lock out with an owner reference, dropped with the copy.
	lkx_lock got;
	EXPECT_EQ(lkx_test(0, 301, LKX_MANAGED, RD, 15, 15, &got), WR);
	EXPECT_EQ(got.start, 0);
	EXPECT_EQ(got.end, 19);
	EXPECT_EQ(lkx_test(0, 199, LKX_MANAGED, WR, 0, 0, &got), UN);
}

// Deadlock detection follows the manager's owners through its hash key.
TEST_F(Locks, ManagerDeadlock)
{
	int w;
	ASSERT_EQ(lkx_posix(0, 100, LKX_MANAGED, WR, 0, 0, false, nullptr), 0);
	ASSERT_EQ(lkx_posix(0, 200, LKX_MANAGED, WR, 1, 1, false, nullptr), 0);
	// Client 2 (as owner 201) waits for byte 0 of client 1.
	ASSERT_EQ(lkx_posix(0, 201, LKX_MANAGED, WR, 0, 0, true, &w), 1);
	EXPECT_TRUE(lkx_waiting(w));
	// Client 1 (as owner 150) asking for byte 1 closes the cycle.
	EXPECT_EQ(lkx_posix(0, 150, LKX_MANAGED, WR, 1, 1, true, nullptr), -K_EDEADLK);
	// Unlocking byte 0 tells the manager instead of waking the queue.
	EXPECT_EQ(lkx_posix(0, 100, LKX_MANAGED, UN, 0, 0, false, nullptr), 0);
	EXPECT_FALSE(lkx_waiting(w));
	EXPECT_EQ(lkx_notified(w), 1);
	EXPECT_EQ(lkx_woken(w), 0);
}

// A waiter is unqueued once; after its blocker went away there is nothing to do.
TEST_F(Locks, UnblockWaiter)
{
	int a, b;
	ASSERT_EQ(lkx_posix(0, 1, LKX_PLAIN, WR, 0, 99, false, nullptr), 0);
	ASSERT_EQ(lkx_posix(0, 2, LKX_PLAIN, RD, 10, 10, true, &a), 1);
	ASSERT_EQ(lkx_posix(0, 3, LKX_PLAIN, RD, 20, 20, true, &b), 1);
	EXPECT_EQ(lkx_unblock(a), 0);
	EXPECT_FALSE(lkx_waiting(a));
	EXPECT_EQ(lkx_unblock(a), -K_ENOENT);
	// Shrinking the blocker wakes its waiters, each once.
	EXPECT_EQ(lkx_posix(0, 1, LKX_PLAIN, UN, 0, 49, false, nullptr), 0);
	EXPECT_EQ(lkx_woken(b), 1);
	EXPECT_EQ(lkx_woken(a), 0);
	EXPECT_EQ(lkx_unblock(b), -K_ENOENT);
}

// An inode that goes with locks on it reports them, flock list first, and frees them.
TEST_F(Locks, LeakedAtInodeDestruction)
{
	ASSERT_EQ(lkx_posix(0, 7, LKX_PLAIN, WR, 0, 9, false, nullptr), 0);
	ASSERT_EQ(lkx_flock(0, 0, WR, false), 0);
	lkx_free_context(0);
	const std::string &log = host_log();
	size_t head = log.find("Leaked locks on dev=0x8:0x1 ino=0x162e:\n");
	size_t flock = log.find("FLOCK: fl_owner=");
	size_t posix = log.find("POSIX: fl_owner=");
	ASSERT_NE(head, std::string::npos) << log;
	ASSERT_NE(flock, std::string::npos) << log;
	ASSERT_NE(posix, std::string::npos) << log;
	EXPECT_LT(head, flock);
	EXPECT_LT(flock, posix);
	EXPECT_NE(log.find("fl_flags=0x2 fl_type=0x1 fl_pid=1\n", flock), std::string::npos) << log;
	EXPECT_FALSE(lkx_has_context(0));
	EXPECT_EQ(host_kmalloc_live(), live);

	// An empty context goes silently; an unlock never creates one.
	host_log_clear();
	ASSERT_EQ(lkx_posix(1, 7, LKX_PLAIN, WR, 0, 9, false, nullptr), 0);
	ASSERT_EQ(lkx_posix(1, 7, LKX_PLAIN, UN, 0, EOF_, false, nullptr), 0);
	lkx_free_context(1);
	EXPECT_EQ(host_log().find("Leaked"), std::string::npos);
	EXPECT_FALSE(lkx_get_context(1, UN));
	EXPECT_FALSE(lkx_has_context(1));
}

TEST_F(Locks, LeaseConflicts)
{
	struct Case {
		unsigned int lease_flags;
		int lease_type;
		unsigned int breaker_flags;
		int breaker_type;
		bool conflict;
	} cases[] = {
		{LEASE, RD, LEASE, RD, false},
		{LEASE, RD, LEASE, WR, true},
		{LEASE, WR, LEASE, RD, true},
		{LEASE, WR, DELEG, WR, false},  // a delegation breaker passes ordinary leases
		{DELEG, RD, DELEG, WR, true},
		{DELEG, RD, LEASE, WR, true},
		{LAYOUT, WR, LEASE, WR, false}, // layouts conflict only with layout breakers
		{LEASE, WR, LAYOUT, WR, false},
		{LAYOUT, RD, LAYOUT, WR, true},
	};
	for (const Case &c : cases)
		EXPECT_EQ(lkx_leases_conflict(c.lease_flags, c.lease_type, c.breaker_flags, c.breaker_type), c.conflict)
			<< c.lease_flags << "/" << c.lease_type << " vs " << c.breaker_flags << "/" << c.breaker_type;
}

} // namespace
