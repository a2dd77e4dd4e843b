/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Access to the VFP unit's system registers from C++ (the kernel is built
 * without floating point, so these use the coprocessor forms), and the
 * assembly entries of the VFP support code.
 */
#ifndef _ARCH_ARM_VFP_VFPINSTR_H
#define _ARCH_ARM_VFP_VFPINSTR_H

#include <norva/compiler.h>
#include <norva/types.h>

struct pt_regs;
union vfp_state;

/* System register numbers: the CRn field of VMRS/VMSR. */
#define FPSID cr0
#define FPSCR cr1
#define MVFR1 cr6
#define MVFR0 cr7
#define FPEXC cr8
#define FPINST cr9
#define FPINST2 cr10

#define fmrx(_vfp_)                                                                  \
	({                                                                           \
		u32 __v;                                                             \
		asm volatile("mrc p10, 7, %0, " __stringify(_vfp_) ", cr0, 0 @ fmrx %0, " #_vfp_ \
			     : "=r"(__v)                                             \
			     :                                                       \
			     : "cc");                                                \
		__v;                                                                 \
	})

#define fmxr(_vfp_, _var_)                                                           \
	asm volatile("mcr p10, 7, %0, " __stringify(_vfp_) ", cr0, 0 @ fmxr " #_vfp_ ", %0" \
		     :                                                               \
		     : "r"(_var_)                                                    \
		     : "cc")

__BEGIN_DECLS
/* The undefined-instruction entry's target, and the three states it may be in. */
extern void (*vfp_vector)(void);
void vfp_null_entry(void);
void vfp_testing_entry(void);
void vfp_support_entry(void);
/* Stores the unit's registers and control words (fpexc as given) into state. */
void vfp_save_state(union vfp_state *state, u32 fpexc);
/* Emulates the instructions of a bounce; called by the support entry. */
void VFP_bounce(u32 trigger, u32 fpexc, struct pt_regs *regs);
/* The message for a VFP trap taken in kernel mode. */
void vfp_kmode_exception(void);
/* Raises the exception word of an emulated instruction (SIGFPE for enabled ones). */
void vfp_raise_exceptions(u32 exceptions, u32 inst, u32 fpscr, struct pt_regs *regs);
extern u32 VFP_arch;
extern union vfp_state *vfp_current_hw_state[];
__END_DECLS

#endif
