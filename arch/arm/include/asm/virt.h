/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The boot CPU's entry mode and the minimal hypervisor stub that stays
 * installed in HYP mode until KVM replaces its vectors.
 */
#ifndef _ASM_ARM_VIRT_H
#define _ASM_ARM_VIRT_H

#ifndef USR_MODE
#define USR_MODE 0x00000010
#define FIQ_MODE 0x00000011
#define IRQ_MODE 0x00000012
#define SVC_MODE 0x00000013
#define MON_MODE 0x00000016
#define ABT_MODE 0x00000017
#define HYP_MODE 0x0000001a
#define UND_MODE 0x0000001b
#define SYSTEM_MODE 0x0000001f
#define MODE_MASK 0x0000001f
#define PSR_F_BIT 0x00000040
#define PSR_I_BIT 0x00000080
#define PSR_A_BIT 0x00000100
#endif

/* Set in __boot_cpu_mode when a later CPU entered in another mode. */
#define BOOT_CPU_MODE_MISMATCH 0x80000000

/* Hypervisor-stub calls: HVC #0 with the function number in r0. */
#define HVC_SET_VECTORS 0
#define HVC_SOFT_RESTART 1
#define HVC_RESET_VECTORS 2
#define HVC_STUB_ERR 0xbadca11

#ifndef __ASSEMBLY__

#include <norva/compiler.h>

__BEGIN_DECLS
/* Low five bits: the boot CPU's entry mode; bit 31: a later CPU differed. */
extern int __boot_cpu_mode;

void __hyp_set_vectors(unsigned long phys_vector_base);
void __hyp_reset_vectors(void);
void __hyp_soft_restart(unsigned long addr) __noreturn;
extern char __hyp_stub_vectors[];
/* Reports the mode the CPUs entered the kernel in, once they are all up. */
void hyp_mode_check(void);
__END_DECLS

static inline bool is_hyp_mode_available(void)
{
	return (__boot_cpu_mode & MODE_MASK) == HYP_MODE &&
	       !(__boot_cpu_mode & BOOT_CPU_MODE_MISMATCH);
}

static inline bool is_hyp_mode_mismatched(void)
{
	return !!(__boot_cpu_mode & BOOT_CPU_MODE_MISMATCH);
}

#endif /* !__ASSEMBLY__ */

#endif
