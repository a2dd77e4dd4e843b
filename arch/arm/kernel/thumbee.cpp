// SPDX-License-Identifier: GPL-2.0
/*
 * ThumbEE: the handler base register follows the running thread (saved
 * and loaded on a switch, cleared on exec), on processors that have it.
 */
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/notifier.h>
#include <norva/printk.h>
#include <asm/cputype.h>
#include <asm/hwcap.h>
#include <asm/switch_to.h>
#include <asm/system_info.h>
#include <asm/thread_info.h>

namespace {

/* ThumbEE present: ID_PFR0 bits 15:12 = 1. */
#define TEE_PRESENT 0x1000

inline unsigned long teehbr_read(void)
{
	unsigned long v;
	asm("mrc p14, 6, %0, c1, c0, 0" : "=r"(v));
	return v;
}

inline void teehbr_write(unsigned long v)
{
	asm("mcr p14, 6, %0, c1, c0, 0" : : "r"(v));
}

int thumbee_notifier(struct notifier_block *self, unsigned long cmd, void *t)
{
	struct thread_info *thread = static_cast<struct thread_info *>(t);

	switch (cmd) {
	case THREAD_NOTIFY_FLUSH: teehbr_write(0); break;
	case THREAD_NOTIFY_SWITCH:
		current_thread_info()->thumbee_state = teehbr_read();
		teehbr_write(thread->thumbee_state);
		break;
	default: break;
	}
	return NOTIFY_DONE;
}

struct notifier_block thumbee_notifier_block = {
	.notifier_call = thumbee_notifier,
	.next = nullptr,
	.priority = 0,
};

} /* namespace */

extern "C" int __init thumbee_init(void)
{
	unsigned long pfr0;
	unsigned int cpu_arch = cpu_architecture();

	if (cpu_arch < CPU_ARCH_ARMv7)
		return 0;

	pfr0 = read_cpuid_ext(CPUID_EXT_PFR0);
	if ((pfr0 & 0x0000f000) != TEE_PRESENT)
		return 0;

	pr_info("ThumbEE CPU extension supported.\n");
	elf_hwcap |= HWCAP_THUMBEE;
	thread_register_notifier(&thumbee_notifier_block);
	return 0;
}

late_initcall(thumbee_init);
