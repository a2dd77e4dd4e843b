// SPDX-License-Identifier: GPL-2.0
/*
 * The structure offsets and sizes the assembly sources use, taken from the
 * structures themselves. Compiled to assembly only (never linked): each
 * DEFINE leaves a "->NAME VALUE" marker that scripts/asm-offsets.py turns
 * into generated/asm-offsets.h.
 */
#include <norva/mm_types.h>
#include <norva/stddef.h>
#include <asm/procinfo.h>
#include <asm/ptrace.h>
#include <asm/thread_info.h>

#define DEFINE(sym, val) asm volatile("\n.ascii \"->" #sym " %c0\"" : : "i"(val))
#define OFFSET(sym, str, mem) DEFINE(sym, offsetof(struct str, mem))

extern "C" void asm_offsets(void)
{
	OFFSET(TI_FLAGS, thread_info, flags);
	OFFSET(TI_PREEMPT, thread_info, preempt_count);
	OFFSET(TI_ADDR_LIMIT, thread_info, addr_limit);
	OFFSET(TI_TASK, thread_info, task);
	OFFSET(TI_CPU, thread_info, cpu);
	OFFSET(TI_CPU_DOMAIN, thread_info, cpu_domain);
	OFFSET(TI_CPU_SAVE, thread_info, cpu_context);
	OFFSET(TI_SYSCALL, thread_info, syscall);
	OFFSET(TI_USED_CP, thread_info, used_cp);
	OFFSET(TI_TP_VALUE, thread_info, tp_value);
	OFFSET(TI_FPSTATE, thread_info, fpstate);
	OFFSET(TI_VFPSTATE, thread_info, vfpstate);
	OFFSET(TI_THUMBEE_STATE, thread_info, thumbee_state);
	OFFSET(VFP_CPU, vfp_hard_struct, cpu);
	DEFINE(THREAD_INFO_SIZE, sizeof(struct thread_info));

	OFFSET(S_R0, pt_regs, ARM_r0);
	OFFSET(S_R1, pt_regs, ARM_r1);
	OFFSET(S_R2, pt_regs, ARM_r2);
	OFFSET(S_R3, pt_regs, ARM_r3);
	OFFSET(S_R4, pt_regs, ARM_r4);
	OFFSET(S_R5, pt_regs, ARM_r5);
	OFFSET(S_R6, pt_regs, ARM_r6);
	OFFSET(S_R7, pt_regs, ARM_r7);
	OFFSET(S_R8, pt_regs, ARM_r8);
	OFFSET(S_R9, pt_regs, ARM_r9);
	OFFSET(S_R10, pt_regs, ARM_r10);
	OFFSET(S_FP, pt_regs, ARM_fp);
	OFFSET(S_IP, pt_regs, ARM_ip);
	OFFSET(S_SP, pt_regs, ARM_sp);
	OFFSET(S_LR, pt_regs, ARM_lr);
	OFFSET(S_PC, pt_regs, ARM_pc);
	OFFSET(S_PSR, pt_regs, ARM_cpsr);
	OFFSET(S_OLD_R0, pt_regs, ARM_ORIG_r0);
	DEFINE(PT_REGS_SIZE, sizeof(struct pt_regs));
	OFFSET(SVC_DACR, svc_pt_regs, dacr);
	OFFSET(SVC_ADDR_LIMIT, svc_pt_regs, addr_limit);
	DEFINE(SVC_REGS_SIZE, sizeof(struct svc_pt_regs));

	OFFSET(MM_CONTEXT_ID, mm_struct, context.id.counter);
	OFFSET(VMA_VM_MM, vm_area_struct, vm_mm);
	OFFSET(VMA_VM_FLAGS, vm_area_struct, vm_flags);

	OFFSET(PROCINFO_CPU_VAL, proc_info_list, cpu_val);
	OFFSET(PROCINFO_CPU_MASK, proc_info_list, cpu_mask);
	OFFSET(PROCINFO_MM_MMUFLAGS, proc_info_list, __cpu_mm_mmu_flags);
	OFFSET(PROCINFO_IO_MMUFLAGS, proc_info_list, __cpu_io_mmu_flags);
	OFFSET(PROCINFO_INITFUNC, proc_info_list, __cpu_flush);
	DEFINE(PROC_INFO_SZ, sizeof(struct proc_info_list));
}
