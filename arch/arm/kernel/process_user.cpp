// SPDX-License-Identifier: GPL-2.0
/*
 * The special user mappings of every process: the vector page, seen by all
 * address spaces as the gate VMA ("[vectors]"), and the signal page
 * ("[sigpage]") with the vDSO after it, placed at exec. Also the heap's
 * random start and the wait channel of a sleeping task.
 */
#include <norva/binfmts.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/mm.h>
#include <norva/mutex.h>
#include <norva/random.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/slab.h>

#include <asm/elf.h>
#include <asm/pgtable.h>
#include <asm/sigpage.h>
#include <asm/stacktrace.h>
#include <asm/switch_to.h>
#include <asm/thread_info.h>
#include <asm/vdso.h>

static struct vm_area_struct gate_vma;

/* The one signal page of the system, made at the first exec. */
static DEFINE_MUTEX(signal_page_lock);
static struct page *signal_page __guarded_by(signal_page_lock);

static int sigpage_mremap(const struct vm_special_mapping *sm, struct vm_area_struct *new_vma)
{
	current->mm->context.sigpage = new_vma->vm_start;
	return 0;
}

static struct page *sigpage_pages[2];

static const struct vm_special_mapping sigpage_mapping = {
	.name = "[sigpage]",
	.pages = sigpage_pages,
	.fault = NULL,
	.mremap = sigpage_mremap,
};

/* The signal page, made on first use; NULL without memory. */
static struct page *signal_page_get(void)
{
	nv::guard<struct mutex> g(&signal_page_lock);

	if (!signal_page) {
		signal_page = get_signal_page();
		sigpage_pages[0] = signal_page;
	}
	return signal_page;
}

/*
 * A random page-aligned place for npages between the stack start and the
 * top of user space; 0 (let the allocator choose) when they do not fit.
 */
static unsigned long sigpage_addr(const struct mm_struct *mm, unsigned int npages)
{
	unsigned long first = PAGE_ALIGN(mm->start_stack);
	unsigned long last = TASK_SIZE - ((unsigned long)npages << PAGE_SHIFT);
	unsigned long slots;

	if (first > last)
		return 0;
	if (first == last)
		return first;
	slots = ((last - first) >> PAGE_SHIFT) + 1;
	return first + ((get_random_u32() % slots) << PAGE_SHIFT);
}

extern "C" {

static int __init gate_vma_init(void)
{
	gate_vma.vm_page_prot = __pgprot(pgprot_val(pgprot_user) | L_PTE_USER | L_PTE_RDONLY);
	gate_vma.vm_start = GATE_VMA_START;
	gate_vma.vm_end = GATE_VMA_END;
	gate_vma.vm_flags = VM_READ | VM_EXEC | VM_MAYREAD | VM_MAYEXEC;
	return 0;
}
arch_initcall(gate_vma_init);

struct vm_area_struct *get_gate_vma(struct mm_struct *mm)
{
	return &gate_vma;
}

int in_gate_area(struct mm_struct *mm, unsigned long addr)
{
	return addr >= GATE_VMA_START && addr < GATE_VMA_END;
}

int in_gate_area_no_mm(unsigned long addr)
{
	return in_gate_area(NULL, addr);
}

const char *arch_vma_name(struct vm_area_struct *vma)
{
	return vma == &gate_vma ? "[vectors]" : NULL;
}

unsigned long arch_randomize_brk(struct mm_struct *mm)
{
	return randomize_page(mm->brk, 0x02000000);
}

int arch_setup_additional_pages(struct norva_binprm *bprm, int uses_interp)
{
	struct mm_struct *mm = current->mm;
	struct vm_area_struct *vma;
	unsigned int npages;
	unsigned long addr;
	int ret = 0;

	if (!signal_page_get())
		return -ENOMEM;

	npages = 1 + vdso_total_pages;
	if (down_write_killable(&mm->mmap_sem))
		return -EINTR;
	addr = get_unmapped_area(NULL, sigpage_addr(mm, npages), (unsigned long)npages << PAGE_SHIFT,
				 0, 0);
	if (IS_ERR_VALUE(addr)) {
		ret = (int)(long)addr;
		goto up_fail;
	}
	vma = _install_special_mapping(mm, addr, PAGE_SIZE,
				       VM_READ | VM_EXEC | VM_MAYREAD | VM_MAYWRITE | VM_MAYEXEC,
				       &sigpage_mapping);
	if (IS_ERR(vma)) {
		ret = (int)PTR_ERR(vma);
		goto up_fail;
	}
	mm->context.sigpage = addr;
	/* The process works without a vDSO: its failure is not exec's. */
	arm_install_vdso(mm, addr + PAGE_SIZE);
up_fail:
	up_write(&mm->mmap_sem);
	return ret;
}

unsigned long get_wchan(struct task_struct *p)
{
	struct thread_info *ti;
	struct stackframe frame;
	unsigned long stack_page;
	int count = 0;

	if (!p || p == current || p->state == TASK_RUNNING)
		return 0;

	ti = task_thread_info(p);
	frame.fp = ti->cpu_context.fp;
	frame.sp = ti->cpu_context.sp;
	frame.lr = 0;
	frame.pc = ti->cpu_context.pc;
	stack_page = (unsigned long)p->stack;
	do {
		if (frame.sp < stack_page || frame.sp >= stack_page + THREAD_SIZE ||
		    unwind_frame(&frame) < 0)
			return 0;
		if (!in_sched_functions(frame.pc))
			return frame.pc;
	} while (count++ < 16);
	return 0;
}

} /* extern "C" */
