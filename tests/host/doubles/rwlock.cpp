// Reader-writer locks for host tests that do not link the locking code:
// the lock word holds the reader count, or 0x80000000 for a writer, as the
// kernel's and the host's inline unlocks expect.
#include <cstdint>

struct host_rwlock {
	std::uint32_t lock;
};

extern "C" void _raw_write_lock(host_rwlock *rw)
{
	std::uint32_t v = 0;
	while (!__atomic_compare_exchange_n(&rw->lock, &v, 0x80000000u, false, __ATOMIC_ACQUIRE,
					    __ATOMIC_RELAXED)) {
		v = 0;
		__builtin_ia32_pause();
	}
}

extern "C" void _raw_read_lock(host_rwlock *rw)
{
	for (;;) {
		std::uint32_t v = __atomic_load_n(&rw->lock, __ATOMIC_RELAXED);
		if (!(v & 0x80000000u) &&
		    __atomic_compare_exchange_n(&rw->lock, &v, v + 1, false, __ATOMIC_ACQUIRE,
						__ATOMIC_RELAXED))
			return;
		__builtin_ia32_pause();
	}
}
