// Generic file operations for host tests that link tables naming them but
// never run a VFS: no test seeks, syncs or maps such a file, so reaching
// one of these is a test fault.
#include <cstdio>
#include <cstdlib>

struct file;
struct address_space;

[[noreturn]] static void not_here(const char *what)
{
	std::fprintf(stderr, "%s reached in a test without the VFS\n", what);
	std::abort();
}

extern "C" {
__attribute__((weak)) long long generic_file_llseek(struct file *file, long long offset, int whence)
{
	not_here("generic_file_llseek");
}
__attribute__((weak)) int noop_fsync(struct file *file, long long start, long long end, int datasync)
{
	not_here("noop_fsync");
}
__attribute__((weak)) int file_update_time(struct file *file) { not_here("file_update_time"); }
__attribute__((weak)) void unmap_mapping_range(struct address_space *mapping, long long holebegin,
					       long long holelen, int even_cows)
{
	not_here("unmap_mapping_range");
}
}
