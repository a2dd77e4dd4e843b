/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The saved registers of an interrupted context, as the exception entries
 * build them on the kernel stack, and the processor mode numbers.
 */
#ifndef _ASM_ARM_PTRACE_H
#define _ASM_ARM_PTRACE_H

#define USR_MODE 0x00000010
#define FIQ_MODE 0x00000011
#define IRQ_MODE 0x00000012
#define SVC_MODE 0x00000013
#define ABT_MODE 0x00000017
#define HYP_MODE 0x0000001a
#define UND_MODE 0x0000001b
#define SYSTEM_MODE 0x0000001f
#define MODE_MASK 0x0000001f
#define PSR_T_BIT 0x00000020
#define PSR_F_BIT 0x00000040
#define PSR_I_BIT 0x00000080
#define PSR_A_BIT 0x00000100
#define PSR_E_BIT 0x00000200
#define PSR_J_BIT 0x01000000
#define PSR_ISETSTATE (PSR_T_BIT | PSR_J_BIT)

/*
 * The assembly's offsets of the frame's slots (S_*, PT_REGS_SIZE, SVC_*)
 * come from the structures below.
 */
#ifdef __ASSEMBLY__
#include <asm/asm-offsets.h>
#else
#include <norva/compiler.h>
#include <norva/types.h>

struct pt_regs {
	unsigned long uregs[18];
};

/* The kernel-mode exception frame. */
struct svc_pt_regs {
	struct pt_regs regs;
	u32 dacr;
	unsigned long addr_limit;
};

/* The user-visible frame: 18 words. */
static_assert(sizeof(struct pt_regs) == 72);

#define ARM_cpsr uregs[16]
#define ARM_pc uregs[15]
#define ARM_lr uregs[14]
#define ARM_sp uregs[13]
#define ARM_ip uregs[12]
#define ARM_fp uregs[11]
#define ARM_r10 uregs[10]
#define ARM_r9 uregs[9]
#define ARM_r8 uregs[8]
#define ARM_r7 uregs[7]
#define ARM_r6 uregs[6]
#define ARM_r5 uregs[5]
#define ARM_r4 uregs[4]
#define ARM_r3 uregs[3]
#define ARM_r2 uregs[2]
#define ARM_r1 uregs[1]
#define ARM_r0 uregs[0]
#define ARM_ORIG_r0 uregs[17]

/* The processor's tracing requests. */
#define PTRACE_GETREGS 12
#define PTRACE_SETREGS 13
#define PTRACE_GETFPREGS 14
#define PTRACE_SETFPREGS 15
#define PTRACE_GETWMMXREGS 18
#define PTRACE_SETWMMXREGS 19
#define PTRACE_GET_THREAD_AREA 22
#define PTRACE_SET_SYSCALL 23
#define PTRACE_GETVFPREGS 27
#define PTRACE_SETVFPREGS 28
#define PTRACE_GETHBPREGS 29
#define PTRACE_SETHBPREGS 30

#define processor_mode(regs) ((regs)->ARM_cpsr & MODE_MASK)
#define user_mode(regs) (((regs)->ARM_cpsr & 0xf) == 0)
#define interrupts_enabled(regs) (!((regs)->ARM_cpsr & PSR_I_BIT))
#define instruction_pointer(regs) ((regs)->ARM_pc)

__BEGIN_DECLS
/* The register-name table of probes: a name's byte offset in pt_regs, or -EINVAL. */
int regs_query_register_offset(const char *name);
/* The first name at offset, or NULL. */
const char *regs_query_register_name(unsigned int offset);
/* Whether addr lies on the same kernel stack as regs' sp. */
bool regs_within_kernel_stack(struct pt_regs *regs, unsigned long addr);
/* The word n words above regs' sp when it is on that stack, else 0. */
unsigned long regs_get_kernel_stack_nth(struct pt_regs *regs, unsigned int n);
__END_DECLS
#endif

#endif
