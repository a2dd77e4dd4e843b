// User-memory copies in host tests: "user memory" is the test's own memory,
// and a test can mark one address range as unmapped so that copies touching
// it stop short there (and copy_from_user zero-fills the rest, as the kernel's
// does).
#include <cstddef>
#include <cstdint>
#include <cstring>

static uintptr_t fault_start, fault_end;

extern "C" void host_user_fault_range(const void *start, size_t len)
{
	fault_start = (uintptr_t)start;
	fault_end = fault_start + len;
}

extern "C" void host_user_fault_clear() { fault_start = fault_end = 0; }

// How many bytes from p on can be accessed before the unmapped range.
static size_t accessible(uintptr_t p, unsigned long n)
{
	if (fault_start == fault_end || p + n <= fault_start || p >= fault_end)
		return n;
	return p < fault_start ? fault_start - p : 0;
}

extern "C" unsigned long _copy_from_user(void *to, const void *from, unsigned long n)
{
	size_t ok = accessible((uintptr_t)from, n);
	std::memmove(to, from, ok);
	std::memset((char *)to + ok, 0, n - ok);
	return n - ok;
}

extern "C" unsigned long _copy_to_user(void *to, const void *from, unsigned long n)
{
	size_t ok = accessible((uintptr_t)to, n);
	std::memmove(to, from, ok);
	return n - ok;
}
