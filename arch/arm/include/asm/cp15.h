/* SPDX-License-Identifier: GPL-2.0 */
/* The system control register bits and accessors. */
#ifndef _ASM_ARM_CP15_H
#define _ASM_ARM_CP15_H

#define CR_M (1 << 0)   /* MMU enable */
#define CR_A (1 << 1)   /* alignment fault enable */
#define CR_C (1 << 2)   /* data cache enable */
#define CR_W (1 << 3)   /* write buffer enable */
#define CR_P (1 << 4)
#define CR_D (1 << 5)   /* CP15 barrier enable */
#define CR_L (1 << 6)
#define CR_B (1 << 7)   /* big endian */
#define CR_S (1 << 8)
#define CR_R (1 << 9)
#define CR_F (1 << 10)  /* SWP enable */
#define CR_Z (1 << 11)  /* branch prediction */
#define CR_I (1 << 12)  /* instruction cache enable */
#define CR_V (1 << 13)  /* vectors at 0xffff0000 */
#define CR_RR (1 << 14)
#define CR_L4 (1 << 15)
#define CR_DT (1 << 16)
#define CR_HA (1 << 17)
#define CR_IT (1 << 18)
#define CR_ST (1 << 19)
#define CR_FI (1 << 21)
#define CR_U (1 << 22)
#define CR_XP (1 << 23) /* extended page tables */
#define CR_VE (1 << 24)
#define CR_EE (1 << 25)
#define CR_TRE (1 << 28) /* TEX remap */
#define CR_AFE (1 << 29)
#define CR_TE (1 << 30)

#ifndef __ASSEMBLY__

#include <norva/compiler.h>

__BEGIN_DECLS
/* The control value the MMU was turned on with. */
extern unsigned long cr_alignment;
__END_DECLS

#define vectors_high() (get_cr() & CR_V)

#if defined(NORVA_HOST)
/* Host tests set the control register image directly. */
__BEGIN_DECLS
extern unsigned long host_cr;
__END_DECLS
static inline unsigned long get_cr(void)
{
	return host_cr;
}
static inline void set_cr(unsigned long val)
{
	host_cr = val;
}
#else
static inline unsigned long get_cr(void)
{
	unsigned long val;

	__asm__("mrc p15, 0, %0, c1, c0, 0	@ get CR" : "=r"(val) : : "cc");
	return val;
}

static inline void set_cr(unsigned long val)
{
	__asm__ volatile("mcr p15, 0, %0, c1, c0, 0	@ set CR" : : "r"(val) : "cc");
	__asm__ volatile("isb" : : : "memory");
}
#endif

#endif /* !__ASSEMBLY__ */

#endif
