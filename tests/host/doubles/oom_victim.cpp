// OOM victims in host tests that do not link mm/oom_kill*.cpp: no test task
// is ever chosen by the OOM killer, so no address space is a victim's and
// an exiting victim is a fault of the test.
#include <cstdio>
#include <cstdlib>

struct mm_struct;

extern "C" void exit_oom_mm(struct mm_struct *mm)
{
	// No victim: nothing to reap.
}

extern "C" void exit_oom_victim(void)
{
	std::fprintf(stderr, "exit_oom_victim in a test without OOM victims\n");
	std::abort();
}
