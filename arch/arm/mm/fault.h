/* SPDX-License-Identifier: GPL-2.0 */
/* The abort dispatch's records and the fault status bits it reads. */
#ifndef _ARCH_ARM_MM_FAULT_H
#define _ARCH_ARM_MM_FAULT_H

#include <norva/compiler.h>

struct pt_regs;

/* The long-descriptor status code, the write bit, the cache-maintenance bit. */
#define FSR_FS_MASK 0x3f
#define FSR_WRITE (1U << 11)
#define FSR_CM (1U << 13)
/* Never set by the processor: marks a prefetch abort inside the kernel. */
#define FSR_LNX_PF (1U << 31)

/* The long-descriptor codes of the external aborts (16 and 17) and of alignment. */
#define FSR_SYNC_EXT_ABORT 16
#define FSR_ASYNC_EXT_ABORT 17
#define FSR_ALIGNMENT 33

struct fsr_info {
	int (*fn)(unsigned long addr, unsigned int fsr, struct pt_regs *regs);
	int sig;
	int code;
	const char *name;
};

#endif
