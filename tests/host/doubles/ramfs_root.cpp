// The root's RAM file system for host tests that link the rootfs type but
// mount their own test file system instead: reaching these is a test fault.
#include <cstdio>
#include <cstdlib>

struct super_block;

extern "C" {
__attribute__((weak)) int init_ramfs_fs(void) { return 0; }
__attribute__((weak)) int ramfs_fill_super(struct super_block *sb, void *data, int silent)
{
	std::fprintf(stderr, "ramfs_fill_super reached in a test with its own file system\n");
	std::abort();
}
}
