// The raw user-memory routines in host tests. "User memory" is the test's
// own address space: a test maps a region with mmap and makes pages of it
// inaccessible with mprotect. These routines copy byte by byte under a
// SIGSEGV/SIGBUS handler, so a copy that reaches an inaccessible page really
// faults there and returns the bytes not copied, as the exception-table
// fix-ups of the kernel's routines do. They make no range check of their
// own: the callers check against the thread's address limit.
#include <csetjmp>
#include <csignal>
#include <cstddef>

static sigjmp_buf fault_jump;

static void on_fault(int, siginfo_t *, void *) { siglongjmp(fault_jump, 1); }

// Runs step(i) for i = 0 .. n-1 and returns how many steps were not done
// because one faulted.
template <class Step> static unsigned long guarded(unsigned long n, Step step)
{
	struct sigaction sa = {}, old_segv, old_bus;
	sa.sa_sigaction = on_fault;
	sa.sa_flags = SA_SIGINFO | SA_NODEFER;
	sigemptyset(&sa.sa_mask);
	sigaction(SIGSEGV, &sa, &old_segv);
	sigaction(SIGBUS, &sa, &old_bus);
	volatile unsigned long done = 0;
	if (sigsetjmp(fault_jump, 1) == 0) {
		while (done < n) {
			step(done);
			done = done + 1;
		}
	}
	sigaction(SIGSEGV, &old_segv, nullptr);
	sigaction(SIGBUS, &old_bus, nullptr);
	return n - done;
}

extern "C" unsigned long arm_copy_from_user(void *to, const void *from, unsigned long n)
{
	auto *d = static_cast<volatile unsigned char *>(to);
	auto *s = static_cast<const volatile unsigned char *>(from);
	return guarded(n, [&](unsigned long i) { d[i] = s[i]; });
}

extern "C" unsigned long arm_copy_to_user(void *to, const void *from, unsigned long n)
{
	auto *d = static_cast<volatile unsigned char *>(to);
	auto *s = static_cast<const volatile unsigned char *>(from);
	return guarded(n, [&](unsigned long i) { d[i] = s[i]; });
}

// A fault in a clear reports the whole count, as the kernel's routine does.
extern "C" unsigned long arm_clear_user(void *addr, unsigned long n)
{
	auto *d = static_cast<volatile unsigned char *>(addr);
	return guarded(n, [&](unsigned long i) { d[i] = 0; }) ? n : 0;
}
