// The test process as the MMU of the vmalloc tests: the page frames live in
// a memory file mapped at the start of the linear map (0xC0000000), and each
// kernel page-table entry that maps a frame maps the same file page at the
// entry's virtual address, so both addresses share the memory. An unmapped
// address is inaccessible again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

static int ram_fd = -1;

extern "C" void *host_mmu_ram(unsigned long size)
{
	void *want = (void *)0xC0000000UL;

	ram_fd = memfd_create("norva-ram", 0);
	if (ram_fd < 0 || ftruncate(ram_fd, size) != 0) {
		std::perror("memfd");
		std::abort();
	}
	void *p = mmap(want, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED_NOREPLACE, ram_fd, 0);
	if (p != want) {
		std::fprintf(stderr, "cannot map the frames at %p\n", want);
		std::abort();
	}
	return p;
}

extern "C" void host_mmu_map(unsigned long vaddr, unsigned long long offset)
{
	void *p = mmap((void *)vaddr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, ram_fd,
		       (off_t)offset);
	if (p != (void *)vaddr) {
		std::fprintf(stderr, "cannot map %#lx\n", vaddr);
		std::abort();
	}
}

extern "C" void host_mmu_unmap(unsigned long vaddr)
{
	munmap((void *)vaddr, 4096);
}
