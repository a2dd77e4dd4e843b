// SPDX-License-Identifier: GPL-2.0
/*
 * The VFP unit's context: detection at boot, lazy switching of each
 * thread's registers (the unit is disabled on a switch and the owner's
 * state loaded at its next VFP instruction), the bounce of instructions the
 * hardware leaves to software into the emulators, SIGFPE for enabled
 * exceptions, copies of a thread's state for signals, ptrace and fork, and
 * kernel-mode NEON sections.
 */
#include <norva/cpuhotplug.h>
#include <norva/smp.h>
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/notifier.h>
#include <norva/preempt.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <asm/cputype.h>
#include <asm/hwcap.h>
#include <asm/neon.h>
#include <asm/ptrace.h>
#include <asm/switch_to.h>
#include <asm/system_info.h>
#include <asm/thread_info.h>
#include <asm/vfp.h>

#include "vfp.h"
#include "vfpinstr.h"

extern "C" {

/* Which thread's state each CPU's unit holds (NULL: nobody's). */
union vfp_state *vfp_current_hw_state[NR_CPUS];

/* 0 before detection; the VFP architecture after it; set early by the probe's trap: no unit. */
u32 VFP_arch;

/* Where do_vfp goes: rejection until a unit is found. */
void (*vfp_vector)(void) = vfp_null_entry;

} /* extern "C" */

namespace {

/* True when thread's state is live in cpu's unit. */
bool vfp_state_in_hw(unsigned int cpu, struct thread_info *thread)
{
	return vfp_current_hw_state[cpu] == &thread->vfpstate && thread->vfpstate.hard.cpu == cpu;
}

/* Forget the unit's copy of thread's state on this CPU: the next VFP instruction reloads it. */
void vfp_force_reload(unsigned int cpu, struct thread_info *thread)
{
	if (vfp_state_in_hw(cpu, thread)) {
		fmxr(FPEXC, fmrx(FPEXC) & ~FPEXC_EN);
		vfp_current_hw_state[cpu] = nullptr;
	}
	thread->vfpstate.hard.cpu = VFP_CPU_NONE;
}

/* Exec: a zeroed state, unit enabled, round to nearest, loaded afresh. */
void vfp_thread_flush(struct thread_info *thread)
{
	union vfp_state *vfp = &thread->vfpstate;
	unsigned int cpu = smp_processor_id();

	if (vfp_current_hw_state[cpu] == vfp)
		vfp_current_hw_state[cpu] = nullptr;
	fmxr(FPEXC, fmrx(FPEXC) & ~FPEXC_EN);

	memset(vfp, 0, sizeof(*vfp));
	vfp->hard.fpexc = FPEXC_EN;
	vfp->hard.fpscr = 0;
	vfp->hard.cpu = VFP_CPU_NONE;
}

void vfp_thread_exit(struct thread_info *thread)
{
	union vfp_state *vfp = &thread->vfpstate;
	unsigned int cpu = smp_processor_id();

	if (vfp_current_hw_state[cpu] == vfp)
		vfp_current_hw_state[cpu] = nullptr;
}

/* Fork: the child starts from the parent's newest state, in memory. */
void vfp_thread_copy(struct thread_info *thread)
{
	struct thread_info *parent = current_thread_info();

	vfp_sync_hwstate(parent);
	thread->vfpstate = parent->vfpstate;
	thread->vfpstate.hard.cpu = VFP_CPU_NONE;
}

/*
 * The thread notifier: on a switch the owner's state is saved (so a thread
 * that migrates finds its newest state in memory) and the unit disabled;
 * the owner pointer stays, so an owner that runs here again with nobody
 * else using the unit reloads nothing.
 */
int vfp_notifier(struct notifier_block *self, unsigned long cmd, void *v)
{
	struct thread_info *thread = static_cast<struct thread_info *>(v);

	if (cmd == THREAD_NOTIFY_SWITCH) {
		u32 fpexc = fmrx(FPEXC);
		unsigned int cpu = smp_processor_id();

		if ((fpexc & FPEXC_EN) && vfp_current_hw_state[cpu])
			vfp_save_state(vfp_current_hw_state[cpu], fpexc);
		fmxr(FPEXC, fpexc & ~FPEXC_EN);
		return NOTIFY_DONE;
	}

	switch (cmd) {
	case THREAD_NOTIFY_FLUSH: vfp_thread_flush(thread); break;
	case THREAD_NOTIFY_EXIT: vfp_thread_exit(thread); break;
	case THREAD_NOTIFY_COPY: vfp_thread_copy(thread); break;
	default: break;
	}
	return NOTIFY_DONE;
}

struct notifier_block vfp_notifier_block = {
	.notifier_call = vfp_notifier,
	.next = nullptr,
	.priority = 0,
};

/* SIGFPE for the current task, at the bounced instruction. */
void vfp_raise_sigfpe(unsigned int sicode, struct pt_regs *regs)
{
	struct kernel_siginfo info;

	memset(&info, 0, sizeof(info));
	info.si_signo = SIGFPE;
	info.si_code = (int)sicode;
	info.si_addr = (void __user *)(instruction_pointer(regs) - 4);

	/* Not a fault of the memory system: the signal frame records trap 6. */
	current->thread.error_code = 0;
	current->thread.trap_no = 6;

	force_sig_info(SIGFPE, &info, current);
}

void vfp_panic(const char *reason, u32 inst)
{
	int i;

	pr_err("VFP: Error: %s\n", reason);
	pr_err("VFP: EXC 0x%08x SCR 0x%08x INST 0x%08x\n", fmrx(FPEXC), fmrx(FPSCR), inst);
	for (i = 0; i < 32; i += 2)
		pr_err("VFP: s%2u: 0x%08x s%2u: 0x%08x\n", i, vfp_get_float(i), i + 1,
		       vfp_get_float(i + 1));
}

/* Emulates one instruction with fpscr: its exception word, or the not-emulated result. */
u32 vfp_emulate_instruction(u32 inst, u32 fpscr, struct pt_regs *regs)
{
	u32 exceptions = VFP_EXCEPTION_ERROR;

	pr_debug("VFP: emulate: INST=0x%08x SCR=0x%08x\n", inst, fpscr);

	if ((inst & 0x0f000000) == 0x0e000000 && !(inst & (1 << 4))) {
		if ((inst & 0x00000f00) == 0x00000a00)
			exceptions = vfp_single_cpdo(inst, fpscr);
		else if ((inst & 0x00000f00) == 0x00000b00)
			exceptions = vfp_double_cpdo(inst, fpscr);
	}
	/* The dispatchers' "no such operation" is the not-emulated result too. */
	if (exceptions == ~0U)
		exceptions = VFP_EXCEPTION_ERROR;
	return exceptions & ~VFP_NAN_FLAG;
}

/* Per-CPU start-up: full access to coprocessors 10 and 11. */
void vfp_enable(void *unused)
{
	u32 access;

	asm volatile("mrc p15, 0, %0, c1, c0, 2" : "=r"(access));
	access |= 0xf << 20;
	asm volatile("mcr p15, 0, %0, c1, c0, 2\n\tisb" : : "r"(access) : "memory");
}

/* Hotplug: a CPU coming up gets coprocessor access; a dying one holds nobody's state. */
int vfp_starting_cpu(unsigned int unused)
{
	vfp_enable(nullptr);
	return 0;
}

int vfp_dying_cpu(unsigned int cpu)
{
	vfp_current_hw_state[cpu] = nullptr;
	return 0;
}

} /* namespace */

extern "C" {

void vfp_raise_exceptions(u32 exceptions, u32 inst, u32 fpscr, struct pt_regs *regs)
{
	unsigned int si_code = 0;

	pr_debug("VFP: raising exceptions %08x\n", exceptions);

	if (exceptions == VFP_EXCEPTION_ERROR) {
		vfp_panic("unhandled bounce", inst);
		vfp_raise_sigfpe(FPE_FLTINV, regs);
		return;
	}

	/* A compare's NZCV replaces the old flags; the cumulative flags accumulate. */
	if (exceptions & FPSCR_NZCV_MASK)
		fpscr &= ~FPSCR_NZCV_MASK;
	fpscr |= exceptions;
	fmxr(FPSCR, fpscr);

#define RAISE(stat, en, sig)                    \
	if ((exceptions & (stat)) && (fpscr & (en))) \
		si_code = (sig);

	/* Later matches win: invalid over overflow over underflow over inexact over div0. */
	RAISE(FPSCR_DZC, FPSCR_DZE, FPE_FLTDIV);
	RAISE(FPSCR_IXC, FPSCR_IXE, FPE_FLTRES);
	RAISE(FPSCR_UFC, FPSCR_UFE, FPE_FLTUND);
	RAISE(FPSCR_OFC, FPSCR_OFE, FPE_FLTOVF);
	RAISE(FPSCR_IOC, FPSCR_IOE, FPE_FLTINV);
#undef RAISE

	if (si_code)
		vfp_raise_sigfpe(si_code, regs);
}

/*
 * A bounce: the unit asks software to finish an instruction (an enabled
 * exception, a short vector, an early sub-architecture's special case).
 */
void VFP_bounce(u32 trigger, u32 fpexc, struct pt_regs *regs)
{
	u32 fpscr, orig_fpscr, fpsid, exceptions;

	pr_debug("VFP: bounce: trigger %08x fpexc %08x\n", trigger, fpexc);

	/* Enable access to the registers, clearing the exception state so the unit is usable. */
	fmxr(FPEXC, fpexc & ~(FPEXC_EX | FPEXC_DEX | FPEXC_FP2V | FPEXC_VV | FPEXC_TRAP_MASK));

	fpsid = fmrx(FPSID);
	orig_fpscr = fpscr = fmrx(FPSCR);

	/* Sub-architecture 1 with inexact enabled: a synchronous exception of the trigger. */
	if ((fpsid & FPSID_ARCH_MASK) == (1 << FPSID_ARCH_BIT) && (fpscr & FPSCR_IXE))
		goto emulate;

	if (fpexc & FPEXC_EX) {
		/* Asynchronous: the instruction that raised it is in FPINST; the trapped one runs again. */
		trigger = fmrx(FPINST);
		regs->ARM_pc -= 4;
	} else if (!(fpexc & FPEXC_DEX)) {
		/* An illegal combination of bits: report the trigger as not emulated. */
		vfp_raise_exceptions(VFP_EXCEPTION_ERROR, trigger, fpscr, regs);
		return;
	}

	/* The iteration count of a vector is in FPEXC when EX or VV says so. */
	if (fpexc & (FPEXC_EX | FPEXC_VV)) {
		u32 len = (fpexc + (1 << FPEXC_LENGTH_BIT)) & FPEXC_LENGTH_MASK;

		fpscr &= ~FPSCR_LENGTH_MASK;
		fpscr |= len << (FPSCR_LENGTH_BIT - FPEXC_LENGTH_BIT);
	}

	exceptions = vfp_emulate_instruction(trigger, fpscr, regs);
	if (exceptions)
		vfp_raise_exceptions(exceptions, trigger, orig_fpscr, regs);

	/* A second pending instruction (FP2V with EX) runs with the FPSCR read above. */
	if ((fpexc & (FPEXC_EX | FPEXC_FP2V)) != (FPEXC_EX | FPEXC_FP2V))
		return;
	trigger = fmrx(FPINST2);

emulate:
	exceptions = vfp_emulate_instruction(trigger, orig_fpscr, regs);
	if (exceptions)
		vfp_raise_exceptions(exceptions, trigger, orig_fpscr, regs);
}

void vfp_kmode_exception(void)
{
	/* The kernel never uses the unit for itself outside a NEON section. */
	if (fmrx(FPEXC) & FPEXC_EN)
		pr_crit("BUG: unsupported FP instruction in kernel mode\n");
	else
		pr_crit("BUG: FP instruction issued in kernel mode with FP unit disabled\n");
}

void vfp_sync_hwstate(struct thread_info *thread)
{
	unsigned int cpu = smp_processor_id();

	if (vfp_state_in_hw(cpu, thread)) {
		u32 fpexc = fmrx(FPEXC);

		/* Save with the unit enabled, then put FPEXC back as it was. */
		fmxr(FPEXC, fpexc | FPEXC_EN);
		vfp_save_state(&thread->vfpstate, fpexc | FPEXC_EN);
		fmxr(FPEXC, fpexc);
	}
}

void vfp_flush_hwstate(struct thread_info *thread)
{
	vfp_force_reload(smp_processor_id(), thread);
}

int vfp_preserve_user_clear_hwstate(struct user_vfp *ufp, struct user_vfp_exc *ufp_exc)
{
	struct thread_info *thread = current_thread_info();
	struct vfp_hard_struct *hwstate = &thread->vfpstate.hard;

	vfp_sync_hwstate(thread);

	memcpy(&ufp->fpregs, &hwstate->fpregs, sizeof(hwstate->fpregs));
	ufp->fpscr = hwstate->fpscr;
	ufp_exc->fpexc = hwstate->fpexc;
	ufp_exc->fpinst = hwstate->fpinst;
	ufp_exc->fpinst2 = hwstate->fpinst2;

	/* The handler starts with the state reloaded and scalar operation. */
	vfp_flush_hwstate(thread);
	hwstate->fpscr &= ~(FPSCR_LENGTH_MASK | FPSCR_STRIDE_MASK);
	return 0;
}

int vfp_restore_user_hwstate(struct user_vfp *ufp, struct user_vfp_exc *ufp_exc)
{
	struct thread_info *thread = current_thread_info();
	struct vfp_hard_struct *hwstate = &thread->vfpstate.hard;

	vfp_flush_hwstate(thread);

	memcpy(&hwstate->fpregs, &ufp->fpregs, sizeof(hwstate->fpregs));
	hwstate->fpscr = ufp->fpscr;
	/* Enabled, and never with a pending exception from a restored frame. */
	hwstate->fpexc = (ufp_exc->fpexc | FPEXC_EN) & ~(FPEXC_EX | FPEXC_FP2V);
	hwstate->fpinst = ufp_exc->fpinst;
	hwstate->fpinst2 = ufp_exc->fpinst2;
	return 0;
}

void kernel_neon_begin(void)
{
	struct thread_info *thread = current_thread_info();
	unsigned int cpu;
	u32 fpexc;

	/* Interrupt handlers never use the unit: a user's lazy load could be interrupted. */
	BUG_ON(in_interrupt());
	cpu = smp_processor_id();

	fpexc = fmrx(FPEXC) | FPEXC_EN;
	fmxr(FPEXC, fpexc);

	/* Save the user state if it is live here; it is reloaded at its next VFP instruction. */
	if (vfp_state_in_hw(cpu, thread))
		vfp_save_state(&thread->vfpstate, fpexc);
	vfp_current_hw_state[cpu] = nullptr;
}
EXPORT_SYMBOL(kernel_neon_begin);

void kernel_neon_end(void)
{
	fmxr(FPEXC, fmrx(FPEXC) & ~FPEXC_EN);
}
EXPORT_SYMBOL(kernel_neon_end);

/*
 * Detection: probe FPSID (a machine without a unit traps into the testing
 * entry), read the media and VFP feature registers, publish the hardware
 * capabilities and install the support entry and the notifier.
 */
int __init vfp_init(void)
{
	u32 vfpsid;
	unsigned int cpu_arch = cpu_architecture();

	/* Every CPU already up gets coprocessor access; later ones at their starting step. */
	if (cpu_arch >= CPU_ARCH_ARMv6)
		on_each_cpu(vfp_enable, nullptr, 1);

	vfp_vector = vfp_testing_entry;
	barrier();
	vfpsid = fmrx(FPSID);
	barrier();
	vfp_vector = vfp_null_entry;

	pr_info("VFP support v0.3: ");
	if (VFP_arch) {
		pr_cont("not present\n");
		return 0;
	}
	if ((read_cpuid_id() & 0x000f0000) == 0x000f0000) {
		u32 mvfr0 = fmrx(MVFR0), mvfr1 = fmrx(MVFR1);

		VFP_arch = (vfpsid & FPSID_CPUID_ARCH_MASK) >> FPSID_ARCH_BIT;
		if ((mvfr1 & MVFR1_SIMD_MASK) == MVFR1_SIMD_PRESENT)
			elf_hwcap |= HWCAP_NEON;
		if (((mvfr0 & MVFR0_DP_MASK) >> MVFR0_DP_BIT) == 0x2 ||
		    ((mvfr0 & MVFR0_SP_MASK) >> MVFR0_SP_BIT) == 0x2) {
			elf_hwcap |= HWCAP_VFPv3;
			if ((mvfr0 & MVFR0_A_SIMD_MASK) == 1)
				elf_hwcap |= HWCAP_VFPv3D16;
			else
				elf_hwcap |= HWCAP_VFPD32;
		}
		if ((mvfr1 & MVFR1_SIMDFMAC_MASK) >> MVFR1_SIMDFMAC_BIT == 0x1)
			elf_hwcap |= HWCAP_VFPv4;
	} else {
		if (vfpsid & FPSID_NODOUBLE) {
			pr_cont("no double precision support\n");
			return 0;
		}
		VFP_arch = (vfpsid & FPSID_ARCH_MASK) >> FPSID_ARCH_BIT;
	}

	vfp_vector = vfp_support_entry;
	thread_register_notifier(&vfp_notifier_block);
	cpuhp_setup_state_nocalls(CPUHP_AP_ARM_VFP_STARTING, "arm/vfp:starting", vfp_starting_cpu,
				  vfp_dying_cpu);

	elf_hwcap |= HWCAP_VFP;
	pr_cont("implementor %02x architecture %d part %02x variant %x rev %x\n",
		(vfpsid & 0xff000000) >> FPSID_IMPLEMENTER_BIT, VFP_arch,
		(vfpsid & FPSID_PART_MASK) >> FPSID_PART_BIT,
		(vfpsid & FPSID_VARIANT_MASK) >> FPSID_VARIANT_BIT, vfpsid & FPSID_REV_MASK);
	return 0;
}

} /* extern "C" */

core_initcall(vfp_init);
