// SPDX-License-Identifier: GPL-2.0
/*
 * Abort dispatch and page faults. Each abort is looked up by its
 * long-descriptor fault status code: data aborts in fsr_info, prefetch
 * aborts in ifsr_info (two tables, so that a hook of one side never
 * replaces the other's handler). User faults become signals; a kernel
 * fault resumes at its exception-table fix-up or oopses.
 *
 * There are no user address spaces yet (no mm_struct, no mappings), so a
 * user-address fault finds nothing mapped: SIGSEGV with SEGV_MAPERR for a
 * user-mode access, the no-context path for a kernel one.
 */
#include <norva/bug.h>
#include <norva/debug_locks.h>
#include <norva/init.h>
#include <norva/irqflags.h>
#include <norva/kernel.h>
#include <norva/extable.h>
#include <norva/mm.h>
#include <norva/oom.h>
#include <norva/rwsem.h>
#include <norva/preempt.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <asm/fault.h>
#include <asm/memory.h>
#include <asm/pgtable.h>
#include <asm/ptrace.h>
#include <asm/tlbflush.h>
#include <asm/traps.h>
#include "fault.h"

#define FSR_TABLE \
	{ do_bad, SIGBUS, 0, "unknown 0" }, \
	{ do_bad, SIGBUS, 0, "unknown 1" }, \
	{ do_bad, SIGBUS, 0, "unknown 2" }, \
	{ do_bad, SIGBUS, 0, "unknown 3" }, \
	{ do_bad, SIGBUS, 0, "reserved translation fault" }, \
	{ do_translation_fault, SIGSEGV, SEGV_MAPERR, "level 1 translation fault" }, \
	{ do_translation_fault, SIGSEGV, SEGV_MAPERR, "level 2 translation fault" }, \
	{ do_page_fault, SIGSEGV, SEGV_MAPERR, "level 3 translation fault" }, \
	{ do_bad, SIGBUS, 0, "reserved access flag fault" }, \
	{ do_bad, SIGSEGV, SEGV_ACCERR, "level 1 access flag fault" }, \
	{ do_page_fault, SIGSEGV, SEGV_ACCERR, "level 2 access flag fault" }, \
	{ do_page_fault, SIGSEGV, SEGV_ACCERR, "level 3 access flag fault" }, \
	{ do_bad, SIGBUS, 0, "reserved permission fault" }, \
	{ do_bad, SIGSEGV, SEGV_ACCERR, "level 1 permission fault" }, \
	{ do_page_fault, SIGSEGV, SEGV_ACCERR, "level 2 permission fault" }, \
	{ do_page_fault, SIGSEGV, SEGV_ACCERR, "level 3 permission fault" }, \
	{ do_bad, SIGBUS, 0, "synchronous external abort" }, \
	{ do_bad, SIGBUS, 0, "asynchronous external abort" }, \
	{ do_bad, SIGBUS, 0, "unknown 18" }, \
	{ do_bad, SIGBUS, 0, "unknown 19" }, \
	{ do_bad, SIGBUS, 0, "synchronous abort (translation table walk)" }, \
	{ do_bad, SIGBUS, 0, "synchronous abort (translation table walk)" }, \
	{ do_bad, SIGBUS, 0, "synchronous abort (translation table walk)" }, \
	{ do_bad, SIGBUS, 0, "synchronous abort (translation table walk)" }, \
	{ do_bad, SIGBUS, 0, "synchronous parity error" }, \
	{ do_bad, SIGBUS, 0, "asynchronous parity error" }, \
	{ do_bad, SIGBUS, 0, "unknown 26" }, \
	{ do_bad, SIGBUS, 0, "unknown 27" }, \
	{ do_bad, SIGBUS, 0, "synchronous parity error (translation table walk" }, \
	{ do_bad, SIGBUS, 0, "synchronous parity error (translation table walk" }, \
	{ do_bad, SIGBUS, 0, "synchronous parity error (translation table walk" }, \
	{ do_bad, SIGBUS, 0, "synchronous parity error (translation table walk" }, \
	{ do_bad, SIGBUS, 0, "unknown 32" }, \
	{ do_bad, SIGBUS, BUS_ADRALN, "alignment fault" }, \
	{ do_bad, SIGBUS, 0, "debug event" }, \
	{ do_bad, SIGBUS, 0, "unknown 35" }, \
	{ do_bad, SIGBUS, 0, "unknown 36" }, \
	{ do_bad, SIGBUS, 0, "unknown 37" }, \
	{ do_bad, SIGBUS, 0, "unknown 38" }, \
	{ do_bad, SIGBUS, 0, "unknown 39" }, \
	{ do_bad, SIGBUS, 0, "unknown 40" }, \
	{ do_bad, SIGBUS, 0, "unknown 41" }, \
	{ do_bad, SIGBUS, 0, "unknown 42" }, \
	{ do_bad, SIGBUS, 0, "unknown 43" }, \
	{ do_bad, SIGBUS, 0, "unknown 44" }, \
	{ do_bad, SIGBUS, 0, "unknown 45" }, \
	{ do_bad, SIGBUS, 0, "unknown 46" }, \
	{ do_bad, SIGBUS, 0, "unknown 47" }, \
	{ do_bad, SIGBUS, 0, "unknown 48" }, \
	{ do_bad, SIGBUS, 0, "unknown 49" }, \
	{ do_bad, SIGBUS, 0, "unknown 50" }, \
	{ do_bad, SIGBUS, 0, "unknown 51" }, \
	{ do_bad, SIGBUS, 0, "implementation fault (lockdown abort)" }, \
	{ do_bad, SIGBUS, 0, "unknown 53" }, \
	{ do_bad, SIGBUS, 0, "unknown 54" }, \
	{ do_bad, SIGBUS, 0, "unknown 55" }, \
	{ do_bad, SIGBUS, 0, "unknown 56" }, \
	{ do_bad, SIGBUS, 0, "unknown 57" }, \
	{ do_bad, SIGBUS, 0, "implementation fault (coprocessor abort)" }, \
	{ do_bad, SIGBUS, 0, "unknown 59" }, \
	{ do_bad, SIGBUS, 0, "unknown 60" }, \
	{ do_bad, SIGBUS, 0, "unknown 61" }, \
	{ do_bad, SIGBUS, 0, "unknown 62" }, \
	{ do_bad, SIGBUS, 0, "unknown 63" }, \


/* The records as boot starts; start-up hooks change single ones. */
static struct fsr_info fsr_info[64] = { FSR_TABLE };
static struct fsr_info ifsr_info[64] = { FSR_TABLE };

namespace {

/* The first- and second-level entries of addr in a long-descriptor table. */
u64 *pmd_slot(u64 pgd_entry, unsigned long addr)
{
	u64 *pmd = (u64 *)__va(pgd_entry & PHYS_MASK & ~0xfffULL);
	return pmd + ((addr >> 21) & 0x1ff);
}

/* A user-mode fault: record it on the task and force the signal. */
void __do_user_fault(unsigned long addr, unsigned int fsr, int sig, int code)
{
	struct task_struct *tsk = current;
	struct kernel_siginfo info;

	tsk->thread.address = addr;
	tsk->thread.error_code = fsr;
	tsk->thread.trap_no = 14;
	memset(&info, 0, sizeof(info));
	info.si_signo = sig;
	info.si_code = code;
	info.si_addr = (void __user *)addr;
	force_sig_info(sig, &info, tsk);
}

/* A kernel fault with no fix-up: the oops, then the task ends. */
void __do_kernel_fault(struct mm_struct *mm, unsigned long addr, unsigned int fsr,
		       struct pt_regs *regs)
{
	bust_spinlocks(1);
	pr_alert("Unable to handle kernel %s at virtual address %08lx\n",
		 addr < PAGE_SIZE ? "NULL pointer dereference" : "paging request", addr);
	show_pte(mm, addr);
	die("Oops", regs, (int)fsr);
	bust_spinlocks(0);
	do_exit(SIGKILL);
}

/* An abort its handler did not resolve: the record's signal, or an oops in the kernel. */
void notify_unhandled(const struct fsr_info *inf, unsigned long addr, unsigned int fsr,
		      struct pt_regs *regs)
{
	struct kernel_siginfo info;

	memset(&info, 0, sizeof(info));
	info.si_signo = inf->sig;
	info.si_code = inf->code;
	info.si_addr = (void __user *)addr;
	arm_notify_die("", regs, &info, fsr, 0);
}

void __hook(struct fsr_info *table, int nr, fault_fn_t fn, int sig, int code, const char *name)
{
	if ((unsigned int)nr >= 64)
		BUG();
	table[nr].fn = fn;
	table[nr].sig = sig;
	table[nr].code = code;
	table[nr].name = name;
}

/* Fault results of the search itself: no mapping at addr, or one the access may not use. */
constexpr vm_fault_t VM_FAULT_BADMAP = 0x010000;
constexpr vm_fault_t VM_FAULT_BADACCESS = 0x020000;

/* The mapping of addr (a stack below grows to it) and the fault within it. */
vm_fault_t __do_page_fault(struct mm_struct *mm, unsigned long addr, unsigned int fsr,
			   unsigned int flags) __no_thread_safety_analysis /* caller holds mmap_sem for reading */
{
	struct vm_area_struct *vma = find_vma(mm, addr);
	unsigned long vm_flags = VM_READ | VM_WRITE | VM_EXEC;

	if (unlikely(!vma))
		return VM_FAULT_BADMAP;
	if (unlikely(vma->vm_start > addr)) {
		if (!(vma->vm_flags & VM_GROWSDOWN) || addr < FIRST_USER_ADDRESS ||
		    expand_stack(vma, addr))
			return VM_FAULT_BADMAP;
	}
	if (fsr & FSR_LNX_PF)
		vm_flags = VM_EXEC;
	else if (flags & FAULT_FLAG_WRITE)
		vm_flags = VM_WRITE;
	if (!(vma->vm_flags & vm_flags))
		return VM_FAULT_BADACCESS;
	return handle_mm_fault(vma, addr, flags);
}

} /* namespace */

extern "C" {

void show_pte(struct mm_struct *mm, unsigned long addr)
{
	u64 *pgd = (u64 *)(mm ? mm->pgd : swapper_pg_dir);

	pr_alert("pgd = %p\n", pgd);
	u64 pgd_entry = pgd[addr >> 30];
	pr_alert("[%08lx] *pgd=%08llx", addr, pgd_entry);
	do {
		if (!pgd_entry)
			break;
		if (!(pgd_entry & 2)) {
			pr_cont("(bad)");
			break;
		}
		u64 pmd_entry = *pmd_slot(pgd_entry, addr);
		pr_cont(", *pmd=%08llx", pmd_entry);
		if (!pmd_entry)
			break;
		if (!(pmd_entry & 2)) {
			pr_cont("(bad)");
			break;
		}
		/* A last-level table outside the linear map (high memory) is not read. */
		unsigned long pte_table = (unsigned long)__va(pmd_entry & PHYS_MASK & ~0xfffULL);
		if (pte_table < PAGE_OFFSET || pte_table >= (unsigned long)high_memory)
			break;
		pr_cont(", *pte=%08llx", ((u64 *)pte_table)[(addr >> 12) & 0x1ff]);
	} while (0);
	pr_cont("\n");
}

int do_bad(unsigned long addr, unsigned int fsr, struct pt_regs *regs)
{
	return 1;
}

int do_bad_area(unsigned long addr, unsigned int fsr, struct pt_regs *regs)
{
	if (user_mode(regs)) {
		__do_user_fault(addr, fsr, SIGSEGV, SEGV_MAPERR);
		return 0;
	}
	if (fixup_exception(regs))
		return 0;
	__do_kernel_fault(current->active_mm, addr, fsr, regs);
	return 0;
}

int do_page_fault(unsigned long addr, unsigned int fsr, struct pt_regs *regs)
	__no_thread_safety_analysis /* a fault that asks for a retry has released mmap_sem */
{
	struct task_struct *tsk = current;
	struct mm_struct *mm = tsk->mm;
	unsigned int flags = FAULT_FLAG_ALLOW_RETRY | FAULT_FLAG_KILLABLE;
	vm_fault_t fault;
	int sig, code;

	if (interrupts_enabled(regs))
		local_irq_enable();
	if (tsk->pagefault_disabled || preempt_count() || !mm)
		goto no_context;
	if (user_mode(regs))
		flags |= FAULT_FLAG_USER;
	if ((fsr & FSR_WRITE) && !(fsr & FSR_CM))
		flags |= FAULT_FLAG_WRITE;

	/* A kernel fault outside the fix-up table must not wait for mmap_sem. */
	if (!down_read_trylock(&mm->mmap_sem)) {
		if (!user_mode(regs) && !search_exception_tables(regs->ARM_pc))
			goto no_context;
		down_read(&mm->mmap_sem);
	} else {
		_cond_resched();
	}
retry:
	fault = __do_page_fault(mm, addr, fsr, flags);
	/* mmap_sem is already released when a retry was asked for. */
	if ((fault & VM_FAULT_RETRY) && fatal_signal_pending(tsk)) {
		if (!user_mode(regs))
			goto no_context;
		return 0;
	}
	if (!(fault & VM_FAULT_ERROR) && (flags & FAULT_FLAG_ALLOW_RETRY)) {
		if (fault & VM_FAULT_MAJOR)
			tsk->maj_flt++;
		else
			tsk->min_flt++;
		if (fault & VM_FAULT_RETRY) {
			flags &= ~FAULT_FLAG_ALLOW_RETRY;
			flags |= FAULT_FLAG_TRIED;
			down_read(&mm->mmap_sem);
			goto retry;
		}
	}
	up_read(&mm->mmap_sem);

	if (likely(!(fault & (VM_FAULT_ERROR | VM_FAULT_BADMAP | VM_FAULT_BADACCESS))))
		return 0;
	if (!user_mode(regs))
		goto no_context;
	if (fault & VM_FAULT_OOM) {
		/* No memory for the page: the task cannot go on. */
		pagefault_out_of_memory();
		return 0;
	}
	if (fault & VM_FAULT_SIGBUS) {
		sig = SIGBUS;
		code = BUS_ADRERR;
	} else {
		sig = SIGSEGV;
		code = fault == VM_FAULT_BADACCESS ? SEGV_ACCERR : SEGV_MAPERR;
	}
	__do_user_fault(addr, fsr, sig, code);
	return 0;

no_context:
	if (fixup_exception(regs))
		return 0;
	__do_kernel_fault(mm, addr, fsr, regs);
	return 0;
}

int do_translation_fault(unsigned long addr, unsigned int fsr, struct pt_regs *regs)
{
	if (addr < TASK_SIZE)
		return do_page_fault(addr, fsr, regs);
	if (user_mode(regs))
		return do_bad_area(addr, fsr, regs);

	/* A kernel entry the master table has and the table in use lacks. */
	u32 lo, hi;
	asm volatile("mrrc p15, 0, %0, %1, c2" : "=r"(lo), "=r"(hi));
	u64 *pgd = (u64 *)__va((((u64)hi << 32) | lo) & PHYS_MASK & ~0x1fULL) + (addr >> 30);
	u64 *pgd_k = (u64 *)swapper_pg_dir + (addr >> 30);

	if (!*pgd_k)
		return do_bad_area(addr, fsr, regs);
	if (!*pgd) {
		*pgd = *pgd_k;
		flush_pmd_entry(pgd);
	}
	u64 *pmd_k = pmd_slot(*pgd_k, addr);
	if (!*pmd_k)
		return do_bad_area(addr, fsr, regs);
	u64 *pmd = pmd_slot(*pgd, addr);
	*pmd = *pmd_k;
	flush_pmd_entry(pmd);
	return 0;
}

void __init hook_fault_code(int nr, fault_fn_t fn, int sig, int code, const char *name)
{
	__hook(fsr_info, nr, fn, sig, code, name);
}

void __init hook_ifault_code(int nr, fault_fn_t fn, int sig, int code, const char *name)
{
	__hook(ifsr_info, nr, fn, sig, code, name);
}

void do_DataAbort(unsigned long addr, unsigned int fsr, struct pt_regs *regs)
{
	const struct fsr_info *inf = &fsr_info[fsr & FSR_FS_MASK];

	if (!inf->fn(addr, fsr & ~FSR_LNX_PF, regs))
		return;
	pr_alert("Unhandled fault: %s (0x%03x) at 0x%08lx\n", inf->name, fsr, addr);
	show_pte(current->mm, addr);
	notify_unhandled(inf, addr, fsr, regs);
}

void do_PrefetchAbort(unsigned long addr, unsigned int ifsr, struct pt_regs *regs)
{
	const struct fsr_info *inf = &ifsr_info[ifsr & FSR_FS_MASK];

	if (!inf->fn(addr, ifsr | FSR_LNX_PF, regs))
		return;
	pr_alert("Unhandled prefetch abort: %s (0x%03x) at 0x%08lx\n", inf->name, ifsr, addr);
	notify_unhandled(inf, addr, ifsr, regs);
}

} /* extern "C" */
