/* SPDX-License-Identifier: GPL-2.0 */
/*
 * For programs that link the exception and system-call entries without
 * the code behind them: the handlers the entries call, each recording a
 * failure if it is reached. A program that observes one of them defines
 * ENTRY_OWN_ABORTS (do_undefinstr, do_DataAbort, do_PrefetchAbort) or
 * ENTRY_OWN_ARM_SYSCALL before including this and supplies its own. The
 * program also links kernel/sys_ni.cpp and arch/arm/kernel/calls.S.
 */
#ifndef _TESTS_ARCH_ENTRY_STUBS_H
#define _TESTS_ARCH_ENTRY_STUBS_H

#include "harness.h"
#include <asm/ptrace.h>

#define ENTRY_STUB_FAIL(what) arch_fail(__FILE__, __LINE__, what " reached", 0, 0, false)

extern "C" {
void die(const char *str, struct pt_regs *regs, int err)
{
	ENTRY_STUB_FAIL("die");
}
void addr_limit_check_failed(void)
{
	ENTRY_STUB_FAIL("addr_limit_check_failed");
}
int do_work_pending(struct pt_regs *regs, unsigned int flags, int syscall)
{
	ENTRY_STUB_FAIL("do_work_pending");
	return 0;
}
int syscall_trace_enter(struct pt_regs *regs, int scno)
{
	ENTRY_STUB_FAIL("syscall_trace_enter");
	return scno;
}
void syscall_trace_exit(struct pt_regs *regs)
{
	ENTRY_STUB_FAIL("syscall_trace_exit");
}
#ifndef ENTRY_OWN_ARM_SYSCALL
long arm_syscall(int no, struct pt_regs *regs)
{
	ENTRY_STUB_FAIL("arm_syscall");
	return 0;
}
#endif
#ifndef ENTRY_OWN_ABORTS
void do_undefinstr(struct pt_regs *regs)
{
	ENTRY_STUB_FAIL("do_undefinstr");
}
void do_DataAbort(unsigned long addr, unsigned int fsr, struct pt_regs *regs)
{
	ENTRY_STUB_FAIL("do_DataAbort");
}
void do_PrefetchAbort(unsigned long addr, unsigned int ifsr, struct pt_regs *regs)
{
	ENTRY_STUB_FAIL("do_PrefetchAbort");
}
#endif
}

#endif
