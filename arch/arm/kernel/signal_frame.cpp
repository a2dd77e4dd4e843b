// SPDX-License-Identifier: GPL-2.0
/*
 * Signal frames: the interrupted registers, the mask to restore and the
 * coprocessor records written to the user stack for a handler, the return
 * through the signal page's sigreturn code, and the two sigreturn calls
 * that read the frame back.
 */
#include <norva/errno.h>
#include <norva/mm_types.h>
#include <norva/restart_block.h>
#include <norva/sched.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <norva/syscalls.h>
#include <norva/uaccess.h>
#include <asm/hwcap.h>
#include <asm/ptrace.h>
#include <asm/sigpage.h>
#include <asm/thread_info.h>
#include <asm/vfp.h>

#include "signal.h"

#define PSR_IT_MASK 0x0600FC00UL
#define PSR_FLAGS_BYTE 0xFF000000UL
#define PSR_MODE32_BIT 0x00000010UL

namespace {

/* Word index of each return sequence in sigreturn_codes. */
constexpr unsigned int RETCODE_ARM = 0, RETCODE_THUMB = 2, RETCODE_RT = 3;

int preserve_iwmmxt_context(struct iwmmxt_sigframe __user *frame)
{
	struct iwmmxt_sigframe kframe;

	memset(&kframe, 0, sizeof(kframe));
	kframe.size = sizeof(kframe);
	if (test_tsk_thread_flag(current, TIF_USING_IWMMXT)) {
		kframe.magic = IWMMXT_MAGIC;
		kframe.storage = current_thread_info()->fpstate.iwmmxt;
	} else {
		/* Space is reserved even for a thread without the unit. */
		kframe.magic = DUMMY_MAGIC;
	}
	return copy_to_user(frame, &kframe, sizeof(kframe)) ? -EFAULT : 0;
}

int restore_iwmmxt_context(char __user **auxp)
{
	struct iwmmxt_sigframe kframe;

	if (copy_from_user(&kframe, *auxp, sizeof(kframe)))
		return -EFAULT;
	if (!test_tsk_thread_flag(current, TIF_USING_IWMMXT)) {
		/* Not a record of ours: leave it unconsumed. */
		if (kframe.magic != DUMMY_MAGIC)
			return 0;
	} else if (kframe.magic != IWMMXT_MAGIC) {
		return -EINVAL;
	}
	if (kframe.size != sizeof(kframe))
		return -EINVAL;
	if (kframe.magic == IWMMXT_MAGIC)
		current_thread_info()->fpstate.iwmmxt = kframe.storage;
	*auxp += sizeof(kframe);
	return 0;
}

int preserve_vfp_context(struct vfp_sigframe __user *frame)
{
	struct vfp_sigframe kframe;
	int err;

	memset(&kframe, 0, sizeof(kframe));
	kframe.magic = VFP_MAGIC;
	kframe.size = sizeof(kframe);
	err = vfp_preserve_user_clear_hwstate(&kframe.ufp, &kframe.ufp_exc);
	if (err)
		return err;
	return copy_to_user(frame, &kframe, sizeof(kframe)) ? -EFAULT : 0;
}

int restore_vfp_context(char __user **auxp)
{
	struct vfp_sigframe kframe;

	if (copy_from_user(&kframe, *auxp, sizeof(kframe)))
		return -EFAULT;
	if (kframe.magic != VFP_MAGIC || kframe.size != sizeof(kframe))
		return -EINVAL;
	*auxp += sizeof(kframe);
	return vfp_restore_user_hwstate(&kframe.ufp, &kframe.ufp_exc);
}

int setup_sigframe(struct sigframe __user *sf, struct pt_regs *regs, sigset_t *set)
{
	struct aux_sigframe __user *aux;
	struct thread_struct *thread = &current->thread;
	struct sigcontext context;
	unsigned long end_magic = 0;
	int err;

	context = (struct sigcontext){
		.trap_no = thread->trap_no,
		.error_code = thread->error_code,
		.oldmask = set->sig[0],
		.arm_r0 = regs->ARM_r0,
		.arm_r1 = regs->ARM_r1,
		.arm_r2 = regs->ARM_r2,
		.arm_r3 = regs->ARM_r3,
		.arm_r4 = regs->ARM_r4,
		.arm_r5 = regs->ARM_r5,
		.arm_r6 = regs->ARM_r6,
		.arm_r7 = regs->ARM_r7,
		.arm_r8 = regs->ARM_r8,
		.arm_r9 = regs->ARM_r9,
		.arm_r10 = regs->ARM_r10,
		.arm_fp = regs->ARM_fp,
		.arm_ip = regs->ARM_ip,
		.arm_sp = regs->ARM_sp,
		.arm_lr = regs->ARM_lr,
		.arm_pc = regs->ARM_pc,
		.arm_cpsr = regs->ARM_cpsr,
		.fault_address = thread->address,
	};

	err = copy_to_user(&sf->uc.uc_mcontext, &context, sizeof(context)) ? -EFAULT : 0;
	if (copy_to_user(&sf->uc.uc_sigmask, set, sizeof(*set)))
		err = -EFAULT;

	aux = (struct aux_sigframe __user *)sf->uc.uc_regspace;
	if (!err)
		err = preserve_iwmmxt_context(&aux->iwmmxt);
	if (!err)
		err = preserve_vfp_context(&aux->vfp);
	if (copy_to_user(&aux->end_magic, &end_magic, sizeof(end_magic)))
		err = -EFAULT;
	return err;
}

int restore_sigframe(struct pt_regs *regs, struct sigframe __user *sf)
{
	struct sigcontext context;
	char __user *aux;
	sigset_t set;
	int err;

	err = copy_from_user(&set, &sf->uc.uc_sigmask, sizeof(set)) ? -EFAULT : 0;
	if (err == 0)
		set_current_blocked(&set);

	if (copy_from_user(&context, &sf->uc.uc_mcontext, sizeof(context)))
		return -EFAULT;
	regs->ARM_r0 = context.arm_r0;
	regs->ARM_r1 = context.arm_r1;
	regs->ARM_r2 = context.arm_r2;
	regs->ARM_r3 = context.arm_r3;
	regs->ARM_r4 = context.arm_r4;
	regs->ARM_r5 = context.arm_r5;
	regs->ARM_r6 = context.arm_r6;
	regs->ARM_r7 = context.arm_r7;
	regs->ARM_r8 = context.arm_r8;
	regs->ARM_r9 = context.arm_r9;
	regs->ARM_r10 = context.arm_r10;
	regs->ARM_fp = context.arm_fp;
	regs->ARM_ip = context.arm_ip;
	regs->ARM_sp = context.arm_sp;
	regs->ARM_lr = context.arm_lr;
	regs->ARM_pc = context.arm_pc;
	regs->ARM_cpsr = context.arm_cpsr;

	err |= !valid_user_regs(regs);

	aux = (char __user *)sf->uc.uc_regspace;
	if (err == 0)
		err = restore_iwmmxt_context(&aux);
	if (err == 0)
		err = restore_vfp_context(&aux);
	return err;
}

/* Where the frame goes: the user stack, or the alternate one; NULL when it does not fit. */
void __user *get_sigframe(struct ksignal *ksig, struct pt_regs *regs, unsigned long framesize)
{
	unsigned long sp = regs->ARM_sp;
	unsigned long frame;

	if ((ksig->ka.sa.sa_flags & SA_ONSTACK) && current->sas_ss_size && !on_sig_stack(sp))
		sp = current->sas_ss_sp + current->sas_ss_size;
	frame = (sp - framesize) & ~7UL;
	if (!frame || !access_ok((void __user *)frame, framesize))
		return NULL;
	return (void __user *)frame;
}

int setup_return(struct pt_regs *regs, struct ksignal *ksig, unsigned long __user *rc, void __user *frame)
{
	unsigned long handler = (unsigned long)ksig->ka.sa.sa_handler;
	unsigned long retcode;
	unsigned long cpsr = regs->ARM_cpsr & ~(PSR_FLAGS_BYTE | PSR_E_BIT);
	unsigned int thumb = 0;

	if (ksig->ka.sa.sa_flags & SA_THIRTYTWO)
		cpsr = (cpsr & ~MODE_MASK) | USR_MODE;

	if (elf_hwcap & HWCAP_THUMB) {
		cpsr &= ~PSR_IT_MASK;
		thumb = handler & 1;
		if (thumb)
			cpsr |= PSR_T_BIT;
		else
			cpsr &= ~PSR_T_BIT;
	}

	if (ksig->ka.sa.sa_flags & SA_RESTORER) {
		retcode = (unsigned long)ksig->ka.sa.sa_restorer;
	} else {
		unsigned int idx = thumb << 1;

		if (ksig->ka.sa.sa_flags & SA_SIGINFO)
			idx += RETCODE_RT;
		if (copy_to_user(rc, &sigreturn_codes[idx], 2 * sizeof(unsigned long)))
			return 1;
		retcode = current->mm->context.sigpage + signal_return_offset + (idx << 2) + thumb;
	}

	regs->ARM_r0 = ksig->sig;
	regs->ARM_sp = (unsigned long)frame;
	regs->ARM_lr = retcode;
	regs->ARM_pc = handler;
	regs->ARM_cpsr = cpsr;
	return 0;
}

int setup_frame(struct ksignal *ksig, sigset_t *set, struct pt_regs *regs)
{
	struct sigframe __user *frame = (struct sigframe __user *)get_sigframe(ksig, regs, sizeof(*frame));
	unsigned long uc_flags = UC_FLAGS_PLAIN;
	int err;

	if (!frame)
		return 1;
	/* Marks the frame as one without siginfo for whoever unwinds it. */
	if (copy_to_user(&frame->uc.uc_flags, &uc_flags, sizeof(uc_flags)))
		return 1;
	err = setup_sigframe(frame, regs, set);
	if (err == 0)
		err = setup_return(regs, ksig, frame->retcode, frame);
	return err;
}

int setup_rt_frame(struct ksignal *ksig, sigset_t *set, struct pt_regs *regs)
{
	struct rt_sigframe __user *frame = (struct rt_sigframe __user *)get_sigframe(ksig, regs, sizeof(*frame));
	unsigned long head[2] = {0, 0}; /* uc_flags, uc_link */
	int err = 0;

	if (!frame)
		return 1;
	if (copy_siginfo_to_user(&frame->info, &ksig->info))
		err = -EFAULT;
	if (copy_to_user(&frame->sig.uc, head, sizeof(head)))
		err = -EFAULT;
	if (__save_altstack(&frame->sig.uc.uc_stack, regs->ARM_sp))
		err = -EFAULT;
	if (!err)
		err = setup_sigframe(&frame->sig, regs, set);
	if (!err)
		err = setup_return(regs, ksig, frame->sig.retcode, frame);
	if (!err) {
		regs->ARM_r1 = (unsigned long)&frame->info;
		regs->ARM_r2 = (unsigned long)&frame->sig.uc;
	}
	return err;
}

/* The frame at the saved sp, if it is aligned and lies in user space. */
void __user *sigreturn_frame(struct pt_regs *regs, unsigned long size)
{
	if (regs->ARM_sp & 7)
		return NULL;
	if (!access_ok((void __user *)regs->ARM_sp, size))
		return NULL;
	return (void __user *)regs->ARM_sp;
}

} /* namespace */

extern "C" {

bool valid_user_regs(struct pt_regs *regs)
{
	unsigned long mode = regs->ARM_cpsr & MODE_MASK;

	regs->ARM_cpsr &= ~(PSR_F_BIT | PSR_A_BIT);
	if ((regs->ARM_cpsr & PSR_I_BIT) == 0) {
		if (mode == USR_MODE)
			return true;
		if (mode == 0 && (elf_hwcap & HWCAP_26BIT))
			return true;
	}
	/* Force a user-mode cpsr: flags, status, extension, T and mode-32 kept. */
	regs->ARM_cpsr &= 0xFFFFFF30UL;
	if (!(elf_hwcap & HWCAP_26BIT))
		regs->ARM_cpsr |= USR_MODE;
	return false;
}

int setup_signal_frame(struct ksignal *ksig, sigset_t *oldset, struct pt_regs *regs)
{
	int ret;

	if (ksig->ka.sa.sa_flags & SA_SIGINFO)
		ret = setup_rt_frame(ksig, oldset, regs);
	else
		ret = setup_frame(ksig, oldset, regs);
	if (ret == 0 && !valid_user_regs(regs))
		ret = 1;
	return ret;
}

long sys_sigreturn(struct pt_regs *regs)
{
	struct sigframe __user *frame;

	/* A restart pending from before the handler must not run now. */
	current->restart_block.fn = do_no_restart_syscall;
	frame = (struct sigframe __user *)sigreturn_frame(regs, sizeof(*frame));
	if (!frame || restore_sigframe(regs, frame))
		goto badframe;
	return regs->ARM_r0;

badframe:
	force_sig(SIGSEGV, current);
	return 0;
}

long sys_rt_sigreturn(struct pt_regs *regs)
{
	struct rt_sigframe __user *frame;

	current->restart_block.fn = do_no_restart_syscall;
	frame = (struct rt_sigframe __user *)sigreturn_frame(regs, sizeof(*frame));
	if (!frame || restore_sigframe(regs, &frame->sig))
		goto badframe;
	if (restore_altstack(&frame->sig.uc.uc_stack))
		goto badframe;
	return regs->ARM_r0;

badframe:
	force_sig(SIGSEGV, current);
	return 0;
}

} /* extern "C" */
