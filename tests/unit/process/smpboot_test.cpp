// Per-CPU hotplug threads: registering a service creates its thread on the
// online CPU, named by its format; the thread runs setup once, then its
// function while there is work; parking and unparking run their hooks;
// unregistering stops it, with cleanup only if setup ran. A service that
// parks its threads itself leaves them parked.
#include <gtest/gtest.h>

#include <string>

#include "host.h"

struct task_struct;

extern "C" {
void pfx_boot(void);
int pfx_run_until_idle(void);
bool pfx_run(void (*fn)(void *), void *arg);
int pfx_start_kthreadd(void);
const char *pfx_comm(task_struct *t);
int kernel_thread(int (*fn)(void *), void *arg, unsigned long flags);
void schedule(void);
task_struct *get_current(void);
void host_rcu_grace_period(void);
int smpboot_park_threads(unsigned int cpu);
int smpboot_unpark_threads(unsigned int cpu);

void ksb_reset(bool selfparking);
int ksb_register(void);
void ksb_unregister(void);
task_struct *ksb_thread(void);
void ksb_give(int n);
int ksb_count(int which);
int ksb_left(void);
}

namespace {

enum { SETUP, FN, PARK, UNPARK, CLEANUP, CLEANUP_ONLINE };

int sleep_forever(void *)
{
	for (;;) {
		*reinterpret_cast<volatile long *>(get_current()) = 2; // TASK_UNINTERRUPTIBLE
		schedule();
	}
}

struct Smpboot : ::testing::Test {
	void SetUp() override
	{
		pfx_boot();
		ASSERT_EQ(kernel_thread(sleep_forever, nullptr, 0x200), 1);
		ASSERT_EQ(pfx_start_kthreadd(), 2);
	}
	void TearDown() override
	{
		for (int i = 0; i < 4; i++) {
			pfx_run_until_idle();
			host_rcu_grace_period();
		}
	}
};

int registered;
void do_register(void *) { registered = ksb_register(); }
void do_unregister(void *) { ksb_unregister(); }
void do_park(void *) { smpboot_park_threads(0); }
void do_unpark(void *) { smpboot_unpark_threads(0); }

TEST_F(Smpboot, ThreadLifeRunsTheHooksInOrder)
{
	ksb_reset(false);
	ASSERT_TRUE(pfx_run(do_register, nullptr));
	ASSERT_EQ(registered, 0);
	ASSERT_NE(ksb_thread(), nullptr);
	EXPECT_STREQ(pfx_comm(ksb_thread()), "svc/0");
	pfx_run_until_idle();
	EXPECT_EQ(ksb_count(SETUP), 1);
	EXPECT_EQ(ksb_count(FN), 0); // no work yet: it sleeps

	ksb_give(3);
	pfx_run_until_idle();
	EXPECT_EQ(ksb_count(FN), 3);
	EXPECT_EQ(ksb_left(), 0);

	ASSERT_TRUE(pfx_run(do_park, nullptr));
	EXPECT_EQ(ksb_count(PARK), 1);
	ksb_give(1);
	pfx_run_until_idle();
	EXPECT_EQ(ksb_count(FN), 3); // parked: the work waits
	ASSERT_TRUE(pfx_run(do_unpark, nullptr));
	pfx_run_until_idle();
	EXPECT_EQ(ksb_count(UNPARK), 1);
	EXPECT_EQ(ksb_count(FN), 4);
	EXPECT_EQ(ksb_count(SETUP), 1);

	// Stopping the running per-CPU thread re-binds nothing: no warning.
	host_warnings_clear();
	ASSERT_TRUE(pfx_run(do_unregister, nullptr));
	EXPECT_EQ(host_warnings(), 0);
	EXPECT_EQ(ksb_thread(), nullptr);
	EXPECT_EQ(ksb_count(CLEANUP), 1);
	EXPECT_EQ(ksb_count(CLEANUP_ONLINE), 1);
}

TEST_F(Smpboot, SelfparkingThreadStaysParkedAndNeverCleansUp)
{
	ksb_reset(true);
	ASSERT_TRUE(pfx_run(do_register, nullptr));
	ASSERT_EQ(registered, 0);
	ASSERT_NE(ksb_thread(), nullptr);
	ksb_give(2);
	pfx_run_until_idle();
	EXPECT_EQ(ksb_count(SETUP), 0);
	EXPECT_EQ(ksb_count(FN), 0);

	ASSERT_TRUE(pfx_run(do_unregister, nullptr));
	EXPECT_EQ(ksb_thread(), nullptr);
	EXPECT_EQ(ksb_count(CLEANUP), 0); // setup never ran
}

} // namespace
