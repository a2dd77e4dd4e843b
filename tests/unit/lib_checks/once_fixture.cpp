// Kernel-side half of the once-only test: a DO_ONCE call site.
#include <norva/once.h>

static int once_runs;

static void count_run(int add)
{
	once_runs += add;
}

extern "C" bool fx_do_once(int add)
{
	return DO_ONCE(count_run, add);
}

extern "C" int fx_once_runs(void)
{
	return once_runs;
}
