// The bounded-integer sysctl handler, for host tests that do not link the
// sysctl code: no table can be read or written there.
#include <cstddef>

struct ctl_table;

extern "C" int proc_dointvec_minmax(ctl_table *table, int write, void *buffer, size_t *lenp,
				    long long *ppos)
{
	return -38; // -ENOSYS
}
