// User memory for the iterator and user-string tests: pages mapped in the
// test process, any of which a test can make inaccessible, so that the raw
// user copies (tests/host/doubles/user_memory.cpp) fault there for real.
#ifndef LIB_ITER_USER_REGION_H
#define LIB_ITER_USER_REGION_H

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

constexpr size_t kPage = 4096;

class UserRegion {
public:
	explicit UserRegion(size_t pages) : size_(pages * kPage)
	{
		base_ = static_cast<unsigned char *>(
			mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
	}
	~UserRegion() { munmap(base_, size_); }
	UserRegion(const UserRegion &) = delete;
	UserRegion &operator=(const UserRegion &) = delete;

	unsigned char *page(size_t i) const { return base_ + i * kPage; }
	unsigned char *end() const { return base_ + size_; }
	// Makes page i unreadable and unwritable (as if unmapped).
	void unmap(size_t i) { mprotect(page(i), kPage, PROT_NONE); }
	void remap(size_t i) { mprotect(page(i), kPage, PROT_READ | PROT_WRITE); }

private:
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

constexpr unsigned long kUserDS = 0xBF000000UL;
constexpr unsigned long kKernelDS = 0;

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
