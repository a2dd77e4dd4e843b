// Shared memory objects for host tests that link their callers without
// them: the tests' root is never a tmpfs and maps no shared anonymous
// memory, so reaching one of these is a test fault.
#include <cstdio>
#include <cstdlib>

struct super_block;
struct vm_area_struct;

[[noreturn]] static void not_here(const char *what)
{
	std::fprintf(stderr, "%s reached in a test without shared memory\n", what);
	std::abort();
}

extern "C" {
__attribute__((weak)) int shmem_init(void) { not_here("shmem_init"); }
__attribute__((weak)) int shmem_fill_super(struct super_block *sb, void *data, int silent) { not_here("shmem_fill_super"); }
__attribute__((weak)) int shmem_zero_setup(struct vm_area_struct *vma) { not_here("shmem_zero_setup"); }
}
