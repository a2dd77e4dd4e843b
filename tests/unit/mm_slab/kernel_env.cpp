// What the object allocator's kernel objects expect around them in these
// single-threaded tests: one task for the kernel's mutex (never contended,
// so nothing sleeps), the CPU count, a clock that does not run, and an
// image layout (code, read-only data, init sections) over buffers of the
// test's own.
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>

/* Zeroed, and larger than the kernel's task record: every field reads as unset. */
static long self_task[2048];

extern "C" {
unsigned int nr_cpu_ids = 2;
volatile unsigned long jiffies = 1000;

void *get_current(void) { return self_task; }

void schedule(void)
{
	std::fprintf(stderr, "schedule() in a single-threaded test: a mutex was contended\n");
	std::abort();
}

int wake_up_process(void *) { return 0; }

// kvmalloc's fallback, counted: the tests only check when it is chosen.
int host_vmalloc_calls;
void *__vmalloc_node_flags_caller(unsigned long, int, unsigned int, const void *)
{
	host_vmalloc_calls++;
	return nullptr;
}
void vfree(const void *) { std::abort(); }

// Memory at the start of the kernel's linear map (0xC0000000), so that the
// kernel's address conversions hold for it as they do in the image.
void *host_linear_map(unsigned long size)
{
	void *want = (void *)0xC0000000UL;
	void *p = mmap(want, size, PROT_READ | PROT_WRITE,
		       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
	if (p != want) {
		std::fprintf(stderr, "cannot map the linear-map arena at %p\n", want);
		std::abort();
	}
	return p;
}

// 64 KiB of "code", then 64 KiB of read-only data up to the init sections.
alignas(4096) char host_image[0x20000];
const char *host_rodata_string = host_image + 0x10000;
}

__asm__(".globl norva_stext\n.set norva_stext, host_image\n"
	".globl norva_text\n.set norva_text, host_image\n"
	".globl norva_etext\n.set norva_etext, host_image + 0x10000\n"
	".globl __start_rodata\n.set __start_rodata, host_image + 0x10000\n"
	".globl norva_init_begin\n.set norva_init_begin, host_image + 0x20000\n");
