// The test process as the MMU of the vmalloc tests: the page frames live in
// a memory file mapped at the start of the linear map (0xC0000000), and each
// kernel page-table entry that maps a frame maps the same file page at the
// entry's virtual address, so both addresses share the memory. An unmapped
// address is inaccessible again.
//
// The kernel tells vmalloc memory from other memory by its address, so the
// kernel's range [0xC0000000, VMALLOC_END) must hold nothing of the test
// process's own: before any library starts, every free part of it is
// reserved (inaccessible), and the host allocator, whose placement differs
// with and without AddressSanitizer, maps its heap below; a process whose
// layout began the heap up there starts again bottom-up. What the process
// had mapped there already (the stack and the room it grows into) is left
// alone, and the kernel may not map over it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned long kKernelStart = 0xC0000000UL, kKernelEnd = 0xFF800000UL;
constexpr unsigned long kStackGapMax = 128UL << 20;
// The least room between VMALLOC_END and the main stack: its guard gap to a
// kernel mapping, and 1 MiB to grow.
constexpr unsigned long kStackRoom = 2UL << 20;

struct Range {
	unsigned long lo, hi;
};
Range reserved[64];
unsigned int nr_reserved;
int ram_fd = -1;

void reserve(unsigned long lo, unsigned long hi)
{
	if (lo >= hi || nr_reserved == sizeof(reserved) / sizeof(reserved[0]))
		return;
	void *p = mmap((void *)lo, hi - lo, PROT_NONE,
		       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
	if (p == (void *)lo)
		reserved[nr_reserved++] = {lo, hi};
}

bool is_reserved(unsigned long lo, unsigned long hi)
{
	for (unsigned int i = 0; i < nr_reserved; i++)
		if (lo >= reserved[i].lo && hi <= reserved[i].hi)
			return true;
	return false;
}

// Room the main stack may still grow into, kept out of the reservation.
unsigned long stack_gap()
{
	struct rlimit rl;

	if (getrlimit(RLIMIT_STACK, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY ||
	    rl.rlim_cur > kStackGapMax)
		return kStackGapMax;
	return (unsigned long)rl.rlim_cur + (1UL << 20);
}

// The process's mappings, in address order, from /proc/self/maps.
unsigned int read_mappings(Range *out, unsigned int max, unsigned long *stack_lo)
{
	static char maps[64 << 10];
	size_t n = 0;
	unsigned int nr = 0;
	int fd = open("/proc/self/maps", O_RDONLY);

	if (fd < 0)
		return 0;
	for (ssize_t r; n < sizeof(maps) - 1 && (r = read(fd, maps + n, sizeof(maps) - 1 - n)) > 0;)
		n += (size_t)r;
	close(fd);
	maps[n] = '\0';

	for (char *line = maps; *line && nr < max;) {
		char *eol = std::strchr(line, '\n');
		if (eol)
			*eol = '\0';
		char *end;
		unsigned long lo = std::strtoul(line, &end, 16);
		unsigned long hi = *end == '-' ? std::strtoul(end + 1, nullptr, 16) : lo;
		if (std::strstr(line, "[stack]"))
			*stack_lo = lo;
		out[nr++] = {lo, hi};
		if (!eol)
			break;
		line = eol + 1;
	}
	return nr;
}

// Reserves the gaps of the kernel's range between the process's mappings.
// Address-space randomisation may start the main stack just above
// VMALLOC_END, where the per-CPU areas go; then the program starts again
// without it, with the stack at the top. The top-down layout puts the
// libraries and the first regions of the host allocator (the sanitizer maps
// them before this runs) in the kernel's range, where the kernel would take
// heap blocks for vmalloc memory (kvfree would vfree a kmalloc block): then
// the program starts again with the bottom-up layout.
void reserve_kernel_range(int, char **argv, char **envp)
{
	static Range maps[1024];
	unsigned long stack_lo = ~0UL;
	unsigned int nr = read_mappings(maps, sizeof(maps) / sizeof(maps[0]), &stack_lo);
	int persona = personality(0xffffffff);
	int want = 0;

	if (stack_lo < kKernelEnd + kStackRoom)
		want |= ADDR_NO_RANDOMIZE;
	for (unsigned int i = 0; i < nr; i++)
		if (maps[i].lo != stack_lo && maps[i].hi > kKernelStart && maps[i].lo < kKernelEnd)
			want |= ADDR_COMPAT_LAYOUT;
	if (persona != -1 && (persona & want) != want && personality(persona | want) != -1)
		execve("/proc/self/exe", argv, envp);

	unsigned long next = kKernelStart;
	for (unsigned int i = 0; i < nr && next < kKernelEnd; i++) {
		unsigned long lo = maps[i].lo;
		if (lo == stack_lo)
			lo = lo > stack_gap() ? lo - stack_gap() : 0;
		if (lo > next)
			reserve(next, lo < kKernelEnd ? lo : kKernelEnd);
		if (maps[i].hi > next)
			next = maps[i].hi;
	}
	if (next < kKernelEnd)
		reserve(next, kKernelEnd);
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const reserve_early)(int, char **, char **) =
	reserve_kernel_range;

// Maps the file's pages from offset at vaddr: over the reservation, or else
// only where the process has nothing.
void map_frames(unsigned long vaddr, unsigned long size, unsigned long long offset)
{
	int fixed = is_reserved(vaddr, vaddr + size) ? MAP_FIXED : MAP_FIXED_NOREPLACE;
	void *p = mmap((void *)vaddr, size, PROT_READ | PROT_WRITE, MAP_SHARED | fixed, ram_fd,
		       (off_t)offset);
	if (p != (void *)vaddr) {
		std::fprintf(stderr, "cannot map %#lx: the test process uses it\n", vaddr);
		std::abort();
	}
}

} // namespace

extern "C" void *host_mmu_ram(unsigned long size)
{
	if (!is_reserved(kKernelStart, kKernelStart + size)) {
		std::fprintf(stderr, "the kernel's address range was not reserved\n");
		std::abort();
	}
	ram_fd = memfd_create("norva-ram", 0);
	if (ram_fd < 0 || ftruncate(ram_fd, size) != 0) {
		std::perror("memfd");
		std::abort();
	}
	map_frames(kKernelStart, size, 0);
	return (void *)kKernelStart;
}

extern "C" void host_mmu_map(unsigned long vaddr, unsigned long long offset)
{
	map_frames(vaddr, 4096, offset);
}

extern "C" void host_mmu_unmap(unsigned long vaddr)
{
	// Inaccessible; a reserved page stays reserved.
	if (is_reserved(vaddr, vaddr + 4096))
		mmap((void *)vaddr, 4096, PROT_NONE,
		     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
	else
		munmap((void *)vaddr, 4096);
}
