// SPDX-License-Identifier: GPL-2.0
/*
 * The ARM-private system calls (0xF0000 + n: cache flush, TLS, breakpoint),
 * the report of a bad call, and the ARM forms of the system calls whose
 * arguments the EABI reorders or rescales.
 */
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <norva/syscalls.h>
#include <asm/cacheflush.h>
#include <asm/hwcap.h>
#include <asm/page.h>
#include <asm/ptrace.h>
#include <asm/thread_info.h>
#include <asm/traps.h>
#include <asm/uaccess.h>
#include <asm/unistd.h>
#include <uapi/asm/hwcap.h>

namespace {

/* The supervisor-call instruction just executed. */
unsigned long svc_address(const struct pt_regs *regs)
{
	return regs->ARM_pc - (regs->ARM_cpsr & PSR_T_BIT ? 2 : 4);
}

void fault_info(struct kernel_siginfo *info, int sig, int code, unsigned long addr)
{
	memset(info, 0, sizeof(*info));
	info->si_signo = sig;
	info->si_code = code;
	info->si_addr = (void __user *)addr;
}

/*
 * Makes [start, end) coherent between the data and instruction caches, a
 * page at a time, stopping early for a fatal signal and offering to
 * reschedule between chunks.
 */
long do_cache_op(unsigned long start, unsigned long end, int flags)
{
	if (end < start || flags)
		return -EINVAL;
	if (!access_ok((const void __user *)start, end - start))
		return -EFAULT;

	do {
		unsigned long chunk = end - start < PAGE_SIZE ? end - start : PAGE_SIZE;

		if (fatal_signal_pending(current))
			return 0;
		int ret = v7_coherent_user_range(start, start + chunk);
		if (ret)
			return ret;
		cond_resched();
		start += chunk;
	} while (start < end);
	return 0;
}

} /* namespace */

extern "C" {

long bad_syscall(int n, struct pt_regs *regs)
{
	struct kernel_siginfo info;

	/* Every task runs the native personality (there is no other yet). */
	fault_info(&info, SIGILL, ILL_ILLTRP, svc_address(regs));
	arm_notify_die("Oops - bad syscall", regs, &info, (unsigned long)n, 0);
	return (long)regs->ARM_r0;
}

long arm_syscall(int no, struct pt_regs *regs)
{
	struct kernel_siginfo info;

	if ((no >> 16) != (__ARM_NR_BASE >> 16))
		return bad_syscall(no, regs);

	switch (no & 0xffff) {
	case 0: /* branch through zero */
		fault_info(&info, SIGSEGV, SEGV_MAPERR, 0);
		arm_notify_die("branch through zero", regs, &info, 0, 0);
		return 0;

	case __ARM_NR_breakpoint - __ARM_NR_BASE:
		regs->ARM_pc = svc_address(regs);
		ptrace_break(current, regs);
		return (long)regs->ARM_r0;

	case __ARM_NR_cacheflush - __ARM_NR_BASE:
		return do_cache_op(regs->ARM_r0, regs->ARM_r1, (int)regs->ARM_r2);

	case __ARM_NR_usr26 - __ARM_NR_BASE:
		if (!(elf_hwcap & HWCAP_26BIT))
			break;
		regs->ARM_cpsr &= ~0x10UL;
		return (long)regs->ARM_r0;

	case __ARM_NR_usr32 - __ARM_NR_BASE:
		if (!(elf_hwcap & HWCAP_26BIT))
			break;
		regs->ARM_cpsr |= 0x10UL;
		return (long)regs->ARM_r0;

	case __ARM_NR_set_tls - __ARM_NR_BASE:
		current_thread_info()->tp_value[0] = regs->ARM_r0;
		asm volatile("mcr p15, 0, %0, c13, c0, 3" : : "r"(regs->ARM_r0));
		return 0;

	case __ARM_NR_get_tls - __ARM_NR_BASE:
		return (long)current_thread_info()->tp_value[0];

	default:
		if ((no & 0xffff) < (__ARM_NR_INVALID - __ARM_NR_BASE))
			return -ENOSYS;
		break;
	}

	fault_info(&info, SIGILL, ILL_ILLTRP, svc_address(regs));
	arm_notify_die("Oops - bad syscall(2)", regs, &info, (unsigned long)no, 0);
	return 0;
}

/* The offset is already in 4096-byte units, the page size: no shift. */
long sys_mmap2(unsigned long addr, unsigned long len, unsigned long prot, unsigned long flags,
	       unsigned long fd, unsigned long pgoff)
{
	return sys_mmap_pgoff(addr, len, prot, flags, fd, pgoff);
}

long sys_arm_fadvise64_64(int fd, int advice, loff_t offset, loff_t len)
{
	return ksys_fadvise64_64(fd, offset, len, advice);
}

} /* extern "C" */
