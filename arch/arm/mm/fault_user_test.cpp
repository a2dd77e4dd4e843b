// SPDX-License-Identifier: GPL-2.0
/*
 * The test option "user_fault_test": a kernel thread gives itself an
 * address space of its own (a page directory, an ASID, the top-down
 * layout), maps anonymous memory in it and touches it through the user
 * copy routines, so each access takes a real fault on that address
 * space's tables. Then it hands the abort handler user-mode faults (a
 * frame as user mode leaves it) and reads the signals they raise. Each
 * check prints one line; the address space is torn down at the end.
 */
#include <norva/completion.h>
#include <norva/err.h>
#include <norva/init.h>
#include <norva/kthread.h>
#include <norva/mm.h>
#include <norva/sched/mm.h>
#include <norva/preempt.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include <asm/fault.h>
#include <asm/mmu_context.h>
#include <asm/pgtable.h>
#include <asm/ptrace.h>
#include <uapi/norva/mman.h>
#include "fault.h"

/* Long-descriptor status codes of a level-3 fault, and the write bit. */
#define FSR_L3_TRANSLATION 0x07
#define FSR_L3_PERMISSION 0x0f

static bool user_fault_test_on __initdata;

static int __init user_fault_test_setup(char *str)
{
	user_fault_test_on = true;
	return 1;
}
__setup("user_fault_test", user_fault_test_setup);

static void check(bool ok, const char *what)
{
	pr_info("user_fault_test: %s: %s\n", ok ? "ok" : "FAILED", what);
}

/* The entry mapping addr in mm's tables, 0 when there is none. */
static pte_t user_pte(struct mm_struct *mm, unsigned long addr)
{
	pgd_t *pgd = pgd_offset(mm, addr);
	pmd_t *pmd;
	pte_t *ptep, pte;

	if (pgd_none(*pgd))
		return 0;
	pmd = pmd_offset(pgd, addr);
	if (!pmd_table(*pmd))
		return 0;
	ptep = pte_offset_map(pmd, addr);
	pte = *ptep;
	pte_unmap(ptep);
	return pte;
}

/* A user-mode abort at addr as the exception entry would pass it; the signal it raised. */
static int user_abort(unsigned long addr, unsigned int fsr, struct kernel_siginfo *info)
{
	struct pt_regs regs;

	memset(&regs, 0, sizeof(regs));
	regs.ARM_cpsr = USR_MODE;
	regs.ARM_pc = 0x8000;
	do_DataAbort(addr, fsr, &regs);
	memset(info, 0, sizeof(*info));
	spin_lock_irq(&current->sighand->siglock);
	int sig = dequeue_signal(current, &current->blocked, info);
	spin_unlock_irq(&current->sighand->siglock);
	return sig;
}

static struct mm_struct *test_mm_create(void)
{
	struct mm_struct *mm = (struct mm_struct *)kzalloc(sizeof(*mm), GFP_KERNEL);

	if (!mm)
		return NULL;
	init_rwsem(&mm->mmap_sem);
	spin_lock_init(&mm->page_table_lock);
	INIT_LIST_HEAD(&mm->mmlist);
	atomic_set(&mm->mm_users, 1);
	atomic_set(&mm->mm_count, 1);
	mm->task_size = TASK_SIZE;
	mm->pgd = pgd_alloc(mm);
	if (!mm->pgd) {
		kfree(mm);
		return NULL;
	}
	init_new_context(current, mm);
	/* A program with an 8 MiB stack limit. */
	struct rlimit stack = {8UL << 20, RLIM_INFINITY};
	arch_pick_mmap_layout(mm, &stack);
	return mm;
}

/*
 * Makes mm the thread's address space and the one its translations use
 * (the kernel's when NULL). The active address space holds a reference,
 * as the scheduler's borrowed ones do: the new one is taken, the old one
 * dropped.
 */
static void test_use_mm(struct mm_struct *mm)
{
	struct task_struct *tsk = current;
	struct mm_struct *next = mm ? mm : &init_mm;
	struct mm_struct *old;

	mmgrab(next);
	preempt_disable();
	old = tsk->active_mm;
	tsk->mm = mm;
	tsk->active_mm = next;
	if (mm)
		check_and_switch_context(mm, tsk);
	else
		cpu_do_switch_mm(virt_to_phys(swapper_pg_dir), &init_mm);
	preempt_enable();
	if (old)
		mmdrop(old);
}

static void test_mm_destroy(struct mm_struct *mm)
{
	exit_mmap(mm);
	pgd_free(mm, mm->pgd);
	kfree(mm);
}

static unsigned long peek(unsigned long addr)
{
	unsigned long val = ~0UL;

	return copy_from_user(&val, (void __user *)addr, sizeof(val)) ? ~0UL : val;
}

static bool poke(unsigned long addr, unsigned long val)
{
	return !copy_to_user((void __user *)addr, &val, sizeof(val));
}

/* Fork's copy: parent and child writes stay apart, the last mapping is written in place. */
static void fork_checks(struct mm_struct *mm, unsigned long addr)
{
	struct mm_struct *child = test_mm_create();
	unsigned long parent_pfn = pte_pfn(user_pte(mm, addr));

	if (!child || dup_mmap(child, mm)) {
		check(false, "fork copies the address space");
		if (child)
			test_mm_destroy(child);
		return;
	}
	check(!pte_write(user_pte(mm, addr)) && !pte_write(user_pte(child, addr)) &&
		      pte_pfn(user_pte(child, addr)) == parent_pfn,
	      "after fork both sides map the page read-only");
	test_use_mm(child);
	check(peek(addr) == 0x5a5a1234 && poke(addr, 0x1111) && peek(addr) == 0x1111 &&
		      pte_pfn(user_pte(child, addr)) != parent_pfn,
	      "the child's write gets a copy of its own");
	test_use_mm(mm);
	check(peek(addr) == 0x5a5a1234 && poke(addr, 0x2222) &&
		      pte_pfn(user_pte(mm, addr)) == parent_pfn,
	      "the parent still sees its value and writes its page in place");
	test_use_mm(child);
	check(peek(addr) == 0x1111, "the child still sees its own value");
	test_use_mm(mm);
	test_mm_destroy(child);
}

static int user_fault_test_fn(void *done)
{
	struct task_struct *tsk = current;
	struct signal_struct *saved_signal = tsk->signal;
	struct signal_struct *signal;
	struct kernel_siginfo info;
	struct mm_struct *mm;
	unsigned long rw, ro;
	int sig;

	/* The limits a process would have: none. */
	signal = (struct signal_struct *)kzalloc(sizeof(*signal), GFP_KERNEL);
	mm = test_mm_create();
	if (!signal || !mm) {
		pr_err("user_fault_test: FAILED: no memory for the address space\n");
		goto out;
	}
	for (int i = 0; i < RLIM_NLIMITS; i++)
		signal->rlim[i].rlim_cur = signal->rlim[i].rlim_max = RLIM_INFINITY;
	tsk->signal = signal;

	test_use_mm(mm);

	rw = vm_mmap(NULL, 0, 2 * PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, 0);
	ro = vm_mmap(NULL, 0, PAGE_SIZE, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, 0);
	check(!IS_ERR_VALUE(rw) && !IS_ERR_VALUE(ro) && rw < TASK_SIZE && rw > mm->mmap_base - (64UL << 20),
	      "anonymous mappings placed top-down below the stack gap");

	/* Real faults from the user copy routines on this address space's tables. */
	check(peek(rw) == 0 &&
		      pte_pfn(user_pte(mm, rw)) == zero_pfn,
	      "a read of fresh anonymous memory maps the zero page");
	check(poke(rw + 8, 0x5a5a1234) &&
		      pte_present(user_pte(mm, rw)) && pte_pfn(user_pte(mm, rw)) != zero_pfn &&
		      pte_write(user_pte(mm, rw)),
	      "a write makes a private writable page appear");
	check(peek(rw + 8) == 0x5a5a1234,
	      "the written value reads back through the new entry");
	check(!poke(ro, 1),
	      "a kernel write to a read-only mapping is refused by its fix-up");

	/* User-mode aborts: the signal and its code. */
	sig = user_abort(ro, FSR_L3_PERMISSION | FSR_WRITE, &info);
	check(sig == SIGSEGV && info.si_code == SEGV_ACCERR && info.si_addr == (void __user *)ro,
	      "a user write to a read-only mapping gives SIGSEGV with SEGV_ACCERR");
	/* The first mapping sits at the top of the area: nothing above it. */
	sig = user_abort(rw + 2 * PAGE_SIZE + 0x10, FSR_L3_TRANSLATION, &info);
	check(sig == SIGSEGV && info.si_code == SEGV_MAPERR &&
		      info.si_addr == (void __user *)(rw + 2 * PAGE_SIZE + 0x10),
	      "a user read of an unmapped address gives SIGSEGV with SEGV_MAPERR");
	sig = user_abort(rw + PAGE_SIZE + 4, FSR_L3_TRANSLATION | FSR_WRITE, &info);
	check(sig == 0 && pte_present(user_pte(mm, rw + PAGE_SIZE)) &&
		      pte_write(user_pte(mm, rw + PAGE_SIZE)),
	      "a user write to writable memory is resolved without a signal");

	fork_checks(mm, rw + 8);

	check(vm_munmap(rw, 2 * PAGE_SIZE) == 0 && !user_pte(mm, rw) &&
		      peek(rw) == ~0UL,
	      "after munmap the range faults as unmapped again");

	test_use_mm(NULL);
	test_mm_destroy(mm);
	mm = NULL;
	pr_info("user_fault_test: address space torn down\n");
out:
	tsk->signal = saved_signal;
	if (mm) {
		pgd_free(mm, mm->pgd);
		kfree(mm);
	}
	kfree(signal);
	complete((struct completion *)done);
	return 0;
}

static int __init user_fault_test_run(void)
{
	struct completion done;
	struct task_struct *t;

	if (!user_fault_test_on)
		return 0;
	init_completion(&done);
	t = kthread_run(user_fault_test_fn, &done, "user_fault_test");
	if (IS_ERR(t)) {
		pr_err("user_fault_test: FAILED: cannot create the thread (%ld)\n", PTR_ERR(t));
		return 0;
	}
	wait_for_completion(&done);
	return 0;
}
late_initcall(user_fault_test_run);
