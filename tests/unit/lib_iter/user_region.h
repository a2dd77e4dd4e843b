// User memory for the iterator and user-string tests: pages mapped in the
// test process, any of which a test can make inaccessible, so that the raw
// user copies (tests/host/doubles/user_memory.cpp) fault there for real.
#ifndef LIB_ITER_USER_REGION_H
#define LIB_ITER_USER_REGION_H

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

constexpr size_t kPage = 4096;
constexpr unsigned long kUserDS = 0xBF000000UL;
constexpr unsigned long kKernelDS = 0;

class UserRegion {
public:
	explicit UserRegion(size_t pages) : size_(pages * kPage) { base_ = map_below_user_limit(size_); }
	~UserRegion() { munmap(base_, size_); }
	UserRegion(const UserRegion &) = delete;
	UserRegion &operator=(const UserRegion &) = delete;

	unsigned char *page(size_t i) const { return base_ + i * kPage; }
	unsigned char *end() const { return base_ + size_; }
	// Makes page i unreadable and unwritable (as if unmapped).
	void unmap(size_t i) { mprotect(page(i), kPage, PROT_NONE); }
	void remap(size_t i) { mprotect(page(i), kPage, PROT_READ | PROT_WRITE); }

private:
	// User memory must lie below the user limit, which the copies check.
	// The host does not put a mapping there by itself (a native 32-bit
	// process gets its mappings from just below its stack, near the top of
	// the address space), so the first free range down from a megabyte
	// below the limit is taken (a region never ends at the limit itself,
	// which a test sets with AddrLimit when it wants it there).
	static unsigned char *map_below_user_limit(size_t size)
	{
		constexpr uintptr_t kStep = 1UL << 20, kLowest = 0x10000000UL;
		for (uintptr_t a = (kUserDS - kStep - size) & ~(kPage - 1); a >= kLowest; a -= kStep) {
			void *p = mmap(reinterpret_cast<void *>(a), size, PROT_READ | PROT_WRITE,
				       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
			if (p == reinterpret_cast<void *>(a))
				return static_cast<unsigned char *>(p);
			if (p != MAP_FAILED)
				munmap(p, size); // a kernel that took the address as a hint
		}
		std::fprintf(stderr, "no room for %zu bytes of user memory below %#lx\n", size, kUserDS);
		std::abort();
	}

	unsigned char *base_;
	size_t size_;
};

// The thread's address limit, at its offset in the boot thread's record.
struct host_thread_info {
	unsigned long flags;
	int preempt_count;
	unsigned long addr_limit;
};
extern "C" host_thread_info init_thread_union;

// Sets the address limit for one scope.
class AddrLimit {
public:
	explicit AddrLimit(unsigned long limit) : old_(init_thread_union.addr_limit)
	{
		init_thread_union.addr_limit = limit;
	}
	~AddrLimit() { init_thread_union.addr_limit = old_; }

private:
	unsigned long old_;
};

#endif
