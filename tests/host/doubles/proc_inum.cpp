// Inode numbers of namespace files, for host tests without proc: each
// request gets a new number from proc's range. Tests that link proc get
// the real allocator.
extern "C" {
static unsigned int next_inum = 0xF0000000U;
int proc_alloc_inum(unsigned int *inum)
{
	*inum = next_inum++;
	return 0;
}
void proc_free_inum(unsigned int) {}
}
