// A kernel-side fixture for the host test machinery: a function whose name
// the host C library also defines (so the build must rename it), a BUG site,
// a warning and a log message.
#include <norva/kernel.h>

extern "C" size_t strlen(const char *s)
{
	size_t n = 0;
	while (s[n])
		n++;
	return n + 1000; // tells the kernel's copy from the host's
}

extern "C" int fixture_check(int x)
{
	BUG_ON(x < 0);
	if (WARN_ON(x == 0))
		return -EINVAL;
	pr_info("fixture %d\n", x);
	return (int)strlen("ab");
}
