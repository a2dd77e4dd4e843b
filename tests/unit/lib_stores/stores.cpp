#include "stores.h"
#include "host.h"

void StoreTest::SetUpTestSuite()
{
	static bool done;
	if (!done) {
		radix_tree_init();
		done = true;
	}
}

void StoreTest::SetUp()
{
	host_rcu_grace_period();
	radix_tree_cpu_dead(0); // preloaded nodes would blur the leak count
	live_before = host_kmalloc_live();
	host_warnings_clear();
}

void StoreTest::TearDown()
{
	host_kmalloc_fail(0, 0);
	host_rcu_grace_period();
	radix_tree_cpu_dead(0);
	EXPECT_EQ(host_kmalloc_live(), live_before) << "nodes or bitmaps leaked";
}
