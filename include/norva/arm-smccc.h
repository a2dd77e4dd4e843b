/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The SMC calling convention: a secure-monitor or hypervisor call with up
 * to eight argument registers and four result registers.
 */
#ifndef _NORVA_ARM_SMCCC_H
#define _NORVA_ARM_SMCCC_H

#include <norva/compiler.h>
#include <norva/types.h>

/* The firmware's r0-r3 after the call. */
struct arm_smccc_res {
	unsigned long a0;
	unsigned long a1;
	unsigned long a2;
	unsigned long a3;
};

/* Asks the call to capture one more result register: with id 1, r6 into state. */
#define ARM_SMCCC_QUIRK_NONE 0
#define ARM_SMCCC_QUIRK_QCOM_A6 1

struct arm_smccc_quirk {
	int id;
	union {
		unsigned long a6;
	} state;
};

__BEGIN_DECLS
/* a0-a7 in r0-r7, SMC #0 (respectively HVC #0), r0-r3 into res. */
void __arm_smccc_smc(unsigned long a0, unsigned long a1, unsigned long a2, unsigned long a3,
		     unsigned long a4, unsigned long a5, unsigned long a6, unsigned long a7,
		     struct arm_smccc_res *res, struct arm_smccc_quirk *quirk);
void __arm_smccc_hvc(unsigned long a0, unsigned long a1, unsigned long a2, unsigned long a3,
		     unsigned long a4, unsigned long a5, unsigned long a6, unsigned long a7,
		     struct arm_smccc_res *res, struct arm_smccc_quirk *quirk);
__END_DECLS

#endif
