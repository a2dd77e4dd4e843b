// The one-shot tick for host tests without it: no CPU's tick is one-shot,
// so none is set up or resumed as one (doing so is a test fault).
#include <cstdio>
#include <cstdlib>

extern "C" {
int tick_oneshot_mode_active(void) { return 0; }
void tick_setup_oneshot(void *newdev, void (*handler)(void *), long long nextevt)
{
	std::fprintf(stderr, "tick_setup_oneshot: no one-shot tick in this test\n");
	std::abort();
}
void tick_resume_oneshot(void)
{
	std::fprintf(stderr, "tick_resume_oneshot: no one-shot tick in this test\n");
	std::abort();
}
}
