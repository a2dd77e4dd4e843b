// Sleepable RCU in host tests, which run one task: a domain only counts
// its readers, and a grace period with a reader still inside would wait
// forever in the kernel, so here it aborts the test.
#include <cstdio>
#include <cstdlib>
#include <map>

struct srcu_struct;

static std::map<const srcu_struct *, long> &srcu_readers()
{
	static std::map<const srcu_struct *, long> readers;
	return readers;
}

extern "C" int init_srcu_struct(srcu_struct *sp)
{
	srcu_readers()[sp] = 0;
	return 0;
}

extern "C" int __srcu_read_lock(srcu_struct *sp)
{
	srcu_readers()[sp]++;
	return 0;
}

extern "C" void __srcu_read_unlock(srcu_struct *sp, int)
{
	srcu_readers()[sp]--;
}

extern "C" void synchronize_srcu(srcu_struct *sp)
{
	if (srcu_readers()[sp] != 0) {
		std::fprintf(stderr, "synchronize_srcu inside a read-side section of its domain\n");
		std::abort();
	}
}
