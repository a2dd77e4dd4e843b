/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The VFP/Advanced SIMD unit: its control registers' bits, the user-visible
 * copies of a thread's state (signal frames, ptrace) and the calls that
 * move a thread's state between the unit and its thread_info.
 */
#ifndef _ASM_ARM_VFP_H
#define _ASM_ARM_VFP_H

/* FPEXC. */
#define FPEXC_EX (1U << 31)
#define FPEXC_EN (1U << 30)
#define FPEXC_DEX (1U << 29)
#define FPEXC_FP2V (1U << 28)
#define FPEXC_VV (1U << 27)
#define FPEXC_LENGTH_BIT 8
#define FPEXC_LENGTH_MASK (7U << FPEXC_LENGTH_BIT)
#define FPEXC_IDF (1U << 7)
#define FPEXC_IXF (1U << 4)
#define FPEXC_UFF (1U << 3)
#define FPEXC_OFF (1U << 2)
#define FPEXC_DZF (1U << 1)
#define FPEXC_IOF (1U << 0)
#define FPEXC_TRAP_MASK (FPEXC_IDF | FPEXC_IXF | FPEXC_UFF | FPEXC_OFF | FPEXC_DZF | FPEXC_IOF)

/* FPSCR. */
#define FPSCR_N (1U << 31)
#define FPSCR_Z (1U << 30)
#define FPSCR_C (1U << 29)
#define FPSCR_V (1U << 28)
#define FPSCR_NZCV_MASK 0xF0000000U
#define FPSCR_DEFAULT_NAN (1U << 25)
#define FPSCR_FLUSHTOZERO (1U << 24)
#define FPSCR_RMODE_BIT 22
#define FPSCR_RMODE_MASK (3U << FPSCR_RMODE_BIT)
#define FPSCR_ROUND_NEAREST (0U << FPSCR_RMODE_BIT)
#define FPSCR_ROUND_PLUSINF (1U << FPSCR_RMODE_BIT)
#define FPSCR_ROUND_MINUSINF (2U << FPSCR_RMODE_BIT)
#define FPSCR_ROUND_TOZERO (3U << FPSCR_RMODE_BIT)
#define FPSCR_STRIDE_BIT 20
#define FPSCR_STRIDE_MASK (3U << FPSCR_STRIDE_BIT)
#define FPSCR_LENGTH_BIT 16
#define FPSCR_LENGTH_MASK (7U << FPSCR_LENGTH_BIT)
#define FPSCR_IDE (1U << 15)
#define FPSCR_IXE (1U << 12)
#define FPSCR_UFE (1U << 11)
#define FPSCR_OFE (1U << 10)
#define FPSCR_DZE (1U << 9)
#define FPSCR_IOE (1U << 8)
#define FPSCR_IDC (1U << 7)
#define FPSCR_IXC (1U << 4)
#define FPSCR_UFC (1U << 3)
#define FPSCR_OFC (1U << 2)
#define FPSCR_DZC (1U << 1)
#define FPSCR_IOC (1U << 0)

/* FPSID. */
#define FPSID_IMPLEMENTER_BIT 24
#define FPSID_NODOUBLE (1U << 20)
#define FPSID_ARCH_BIT 16
#define FPSID_ARCH_MASK (0xFU << FPSID_ARCH_BIT)
#define FPSID_CPUID_ARCH_MASK (0x7FU << FPSID_ARCH_BIT)
#define FPSID_PART_BIT 8
#define FPSID_PART_MASK (0xFFU << FPSID_PART_BIT)
#define FPSID_VARIANT_BIT 4
#define FPSID_VARIANT_MASK (0xFU << FPSID_VARIANT_BIT)
#define FPSID_REV_MASK 0xFU

/* MVFR0 and MVFR1 fields. */
#define MVFR0_A_SIMD_MASK 0xFU
#define MVFR0_SP_BIT 4
#define MVFR0_SP_MASK (0xFU << MVFR0_SP_BIT)
#define MVFR0_DP_BIT 8
#define MVFR0_DP_MASK (0xFU << MVFR0_DP_BIT)
#define MVFR1_SIMD_MASK 0x000FFF00U
#define MVFR1_SIMD_PRESENT 0x00011100U
#define MVFR1_SIMDFMAC_BIT 28
#define MVFR1_SIMDFMAC_MASK (0xFU << MVFR1_SIMDFMAC_BIT)

/* The emulators' answer for an instruction they do not execute. */
#define VFP_EXCEPTION_ERROR 0xFFFFFEFFU
/* No CPU holds a current copy of a thread's state. */
#define VFP_CPU_NONE 8

#ifndef __ASSEMBLY__
#include <norva/compiler.h>
#include <norva/types.h>

struct thread_info;

/* The user's copy of the registers and FPSCR (signal frames, ptrace: 260 bytes used). */
struct user_vfp {
	u64 fpregs[32];
	unsigned long fpscr;
};

/* The user's copy of the exception registers. */
struct user_vfp_exc {
	unsigned long fpexc;
	unsigned long fpinst;
	unsigned long fpinst2;
};

/* The signal frame's VFP record holds both at these sizes. */
static_assert(sizeof(struct user_vfp) == 264 && sizeof(struct user_vfp_exc) == 12);

__BEGIN_DECLS
/* Saves thread's state into its vfpstate if this CPU's unit holds it (the unit keeps it). */
void vfp_sync_hwstate(struct thread_info *thread);
/* Makes the next VFP instruction of thread reload its vfpstate from memory. */
void vfp_flush_hwstate(struct thread_info *thread);
/* Signal delivery: the current thread's state into ufp/ufp_exc; the handler starts scalar. */
int vfp_preserve_user_clear_hwstate(struct user_vfp *ufp, struct user_vfp_exc *ufp_exc);
/* Sigreturn: the current thread's state from ufp/ufp_exc, loaded at its next VFP instruction. */
int vfp_restore_user_hwstate(struct user_vfp *ufp, struct user_vfp_exc *ufp_exc);
__END_DECLS
#endif /* !__ASSEMBLY__ */

#endif
