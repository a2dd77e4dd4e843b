// Room for the fixed-map range [0xFFC00000, 0xFFF00000), which these tests
// map into the test process at the target's addresses. A native 32-bit
// process has its stack there: the host kernel puts the stack's top at
// random in the 8 MiB below 0xFFFFE000. A stack overlapping the range makes
// the mapping fail, and a stack above it could not grow once the range is
// mapped (nothing may lie within the guard gap below a stack, and less than
// 1 MiB is left above the range). So before main() a process whose stack
// does not lie wholly below the range executes itself again, which places
// the stack anew; about half of the placements fit. Under an emulator that
// keeps the guest's stack low the first one does; without randomisation the
// stack stays at the top, and the tests run with what it has.
#include <sys/personality.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned long kFixmapStart = 0xFFC00000UL;
constexpr int kMaxPlacements = 40;
constexpr char kPlacementsVar[] = "NORVA_TEST_STACK_PLACEMENTS";

// The end of the main thread's stack mapping, 0 if it is not listed.
unsigned long stack_end()
{
	FILE *maps = std::fopen("/proc/self/maps", "r");
	unsigned long start, end, found = 0;
	char line[512];

	if (!maps)
		return 0;
	while (std::fgets(line, sizeof(line), maps))
		if (std::strstr(line, "[stack]") && std::sscanf(line, "%lx-%lx", &start, &end) == 2)
			found = end;
	std::fclose(maps);
	return found;
}

// True when the host places this process's stack at random (a new
// placement can then differ).
bool stack_randomised()
{
	FILE *f = std::fopen("/proc/sys/kernel/randomize_va_space", "r");
	int level = 1;

	if (f) {
		if (std::fscanf(f, "%d", &level) != 1)
			level = 1;
		std::fclose(f);
	}
	return level > 0 && !(personality(0xffffffff) & ADDR_NO_RANDOMIZE);
}

// glibc passes the program's arguments to the constructors of the program.
__attribute__((constructor)) void place_stack_below_fixmap(int, char **argv, char **)
{
	if (stack_end() <= kFixmapStart || !stack_randomised())
		return;
	const char *done = std::getenv(kPlacementsVar);
	int placements = done ? std::atoi(done) : 0;
	if (placements >= kMaxPlacements) {
		std::fprintf(stderr, "the stack stayed above %#lx in %d placements\n", kFixmapStart,
			     placements);
		return; // the range's mapping then fails and says so
	}
	char count[16];
	std::snprintf(count, sizeof(count), "%d", placements + 1);
	setenv(kPlacementsVar, count, 1);
	execv("/proc/self/exe", argv);
	std::perror("execv /proc/self/exe");
}

} // namespace
