// Kernel-side fixture of the debug-message tests: call sites in the image's
// descriptor section (three module runs, the first module twice), the boot
// command line they are parsed from, and a print from interrupt context.
#include <norva/bug.h>
#include <norva/dynamic_debug.h>
#include <norva/sched.h>
#include <norva/preempt.h>
#include <norva/printk.h>
#include <norva/seq_file.h>
#include <norva/stddef.h>

// The layout ddebug_host.h mirrors.
static_assert(offsetof(struct _ddebug, format) == 12 && offsetof(struct _ddebug, key) == 20 &&
	      sizeof(struct _ddebug) == 24);

char *saved_command_line;

// One task, the initial one; no mutex here is ever contended, so nothing
// is ever woken (weak: a test environment that has these wins).
extern "C" __weak struct task_struct *get_current(void)
{
	return &init_task;
}

extern "C" __weak int wake_up_process(struct task_struct *p)
{
	BUG();
}

#undef KBUILD_MODNAME
#define KBUILD_MODNAME "alpha"
extern "C" void alpha_fn(void)
{
	DEFINE_DYNAMIC_DEBUG_METADATA(a1, "alpha one\n");
	DEFINE_DYNAMIC_DEBUG_METADATA(a2, "alpha two\n");
}

#undef KBUILD_MODNAME
#define KBUILD_MODNAME "beta"
extern "C" void beta_fn(void)
{
	DEFINE_DYNAMIC_DEBUG_METADATA(b1, "beta one\n");
}

#undef KBUILD_MODNAME
#define KBUILD_MODNAME "alpha"
extern "C" void gamma_fn(void)
{
	DEFINE_DYNAMIC_DEBUG_METADATA(g1, "gamma one\n");
}

// The image's descriptors, for the tests to inspect.
extern struct _ddebug __start___verbose[];
extern struct _ddebug __stop___verbose[];
extern "C" struct _ddebug *test_verbose_sites(unsigned int *n)
{
	*n = __stop___verbose - __start___verbose;
	return __start___verbose;
}

extern "C" void test_print_in_irq(struct _ddebug *desc)
{
	preempt_count_add(HARDIRQ_OFFSET);
	__dynamic_pr_debug(desc, "from irq\n");
	preempt_count_sub(HARDIRQ_OFFSET);
}

// Reads the control file's listing from record pos on, as a reader would.
extern "C" size_t test_listing(loff_t pos, char *buf, size_t size)
{
	struct seq_file m = {};
	struct ddebug_iter iter = {};
	void *p;

	m.buf = buf;
	m.size = size;
	m.private_ = &iter;
	for (p = ddebug_proc_seqops.start(&m, &pos); p; p = ddebug_proc_seqops.next(&m, p, &pos))
		ddebug_proc_seqops.show(&m, p);
	ddebug_proc_seqops.stop(&m, p);
	return m.count;
}
