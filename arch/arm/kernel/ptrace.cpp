// SPDX-License-Identifier: GPL-2.0
/*
 * The processor's side of process tracing: the register sets (general,
 * floating-point emulator, VFP) that tracers and core dumps move, the
 * ARM requests (user area, register blocks, thread area, system-call
 * number, hardware breakpoints), the breakpoint instructions that raise
 * SIGTRAP, the register-name table of probes, and the system-call stops
 * of a traced thread around each call, where secure computing decides
 * after the tracer whether the call runs.
 */
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/mm_types.h>
#include <norva/ptrace.h>
#include <norva/regset.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task_stack.h>
#include <norva/seccomp.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <asm/elf.h>
#include <asm/hw_breakpoint.h>
#include <asm/ptrace.h>
#include <asm/switch_to.h>
#include <asm/thread_info.h>
#include <asm/traps.h>
#include <asm/uaccess.h>
#include <asm/vfp.h>

#include "signal.h"

namespace {

/* The user area: the registers, then offsets that read 0; 296 bytes in all. */
constexpr unsigned long USER_AREA_SIZE = 296;
constexpr unsigned long PT_TEXT_ADDR = 0x10000;
constexpr unsigned long PT_DATA_ADDR = 0x10004;
constexpr unsigned long PT_TEXT_END_ADDR = 0x10008;
/* The FP-register request's buffer: the emulator's 116 bytes travel in it. */
constexpr unsigned int FP_REQUEST_SIZE = 152;

/* The registers' saved values sit in ip while a system-call stop runs: 0 at entry, 1 at exit. */
enum ptrace_syscall_dir { PTRACE_SYSCALL_ENTER = 0, PTRACE_SYSCALL_EXIT = 1 };

enum arm_regset { REGSET_GPR, REGSET_FPR, REGSET_VFP };

int gpr_get(struct task_struct *target, const struct user_regset *regset, unsigned int pos, unsigned int count,
	    void *kbuf, void __user *ubuf)
{
	return user_regset_copyout(&pos, &count, &kbuf, &ubuf, task_pt_regs(target), 0, sizeof(struct pt_regs));
}

int gpr_set(struct task_struct *target, const struct user_regset *regset, unsigned int pos, unsigned int count,
	    const void *kbuf, const void __user *ubuf)
{
	struct pt_regs newregs = *task_pt_regs(target);
	int ret = user_regset_copyin(&pos, &count, &kbuf, &ubuf, &newregs, 0, sizeof(newregs));

	if (ret)
		return ret;
	if (!valid_user_regs(&newregs))
		return -EINVAL;
	*task_pt_regs(target) = newregs;
	return 0;
}

int fpa_get(struct task_struct *target, const struct user_regset *regset, unsigned int pos, unsigned int count,
	    void *kbuf, void __user *ubuf)
{
	return user_regset_copyout(&pos, &count, &kbuf, &ubuf, &task_thread_info(target)->fpstate, 0,
				   sizeof(struct user_fp));
}

int fpa_set(struct task_struct *target, const struct user_regset *regset, unsigned int pos, unsigned int count,
	    const void *kbuf, const void __user *ubuf)
{
	struct thread_info *thread = task_thread_info(target);

	thread->used_cp[1] = thread->used_cp[2] = 1;
	return user_regset_copyin(&pos, &count, &kbuf, &ubuf, &thread->fpstate, 0, sizeof(struct user_fp));
}

/* The VFP set: 32 double registers, then FPSCR (the 260 bytes of user_vfp before its padding). */
constexpr unsigned int VFP_FPSCR_OFFSET = offsetof(struct user_vfp, fpscr);
constexpr unsigned int VFP_SET_SIZE = VFP_FPSCR_OFFSET + sizeof(u32);
static_assert(VFP_SET_SIZE == 260);

int vfp_get(struct task_struct *target, const struct user_regset *regset, unsigned int pos, unsigned int count,
	    void *kbuf, void __user *ubuf)
{
	struct thread_info *thread = task_thread_info(target);
	struct vfp_hard_struct const *vfp = &thread->vfpstate.hard;
	int ret;

	vfp_sync_hwstate(thread);
	ret = user_regset_copyout(&pos, &count, &kbuf, &ubuf, &vfp->fpregs, 0, VFP_FPSCR_OFFSET);
	if (ret)
		return ret;
	return user_regset_copyout(&pos, &count, &kbuf, &ubuf, &vfp->fpscr, VFP_FPSCR_OFFSET, VFP_SET_SIZE);
}

int vfp_set(struct task_struct *target, const struct user_regset *regset, unsigned int pos, unsigned int count,
	    const void *kbuf, const void __user *ubuf)
{
	struct thread_info *thread = task_thread_info(target);
	struct vfp_hard_struct new_vfp;
	int ret;

	vfp_sync_hwstate(thread);
	new_vfp = thread->vfpstate.hard;
	ret = user_regset_copyin(&pos, &count, &kbuf, &ubuf, &new_vfp.fpregs, 0, VFP_FPSCR_OFFSET);
	if (ret)
		return ret;
	ret = user_regset_copyin(&pos, &count, &kbuf, &ubuf, &new_vfp.fpscr, VFP_FPSCR_OFFSET, VFP_SET_SIZE);
	if (ret)
		return ret;
	thread->vfpstate.hard = new_vfp;
	vfp_flush_hwstate(thread);
	return 0;
}

const struct user_regset arm_regsets[] = {
	[REGSET_GPR] = { .get = gpr_get, .set = gpr_set, .n = 18, .size = 4, .align = 4, .bias = 0,
			 .core_note_type = NT_PRSTATUS },
	[REGSET_FPR] = { .get = fpa_get, .set = fpa_set, .n = 29, .size = 4, .align = 4, .bias = 0,
			 .core_note_type = NT_PRFPREG },
	[REGSET_VFP] = { .get = vfp_get, .set = vfp_set, .n = 65, .size = 4, .align = 4, .bias = 0,
			 .core_note_type = NT_ARM_VFP },
};

const struct user_regset_view user_arm_view = {
	.name = "arm", .regsets = arm_regsets, .n = ARRAY_SIZE(arm_regsets), .e_machine = EM_ARM,
};

/* A word of the user area. */
int ptrace_read_user(struct task_struct *tsk, unsigned long off, unsigned long __user *ret)
{
	unsigned long tmp;

	if (off & 3)
		return -EIO;
	tmp = 0;
	if (off == PT_TEXT_ADDR)
		tmp = tsk->mm->start_code;
	else if (off == PT_DATA_ADDR)
		tmp = tsk->mm->start_data;
	else if (off == PT_TEXT_END_ADDR)
		tmp = tsk->mm->end_code;
	else if (off < sizeof(struct pt_regs))
		tmp = task_pt_regs(tsk)->uregs[off >> 2];
	else if (off >= USER_AREA_SIZE)
		return -EIO;
	return copy_to_user(ret, &tmp, sizeof(tmp)) ? -EFAULT : 0;
}

/* A register word is stored only when the whole frame still passes the user-register check. */
int ptrace_write_user(struct task_struct *tsk, unsigned long off, unsigned long val)
{
	struct pt_regs newregs;

	if (off & 3 || off >= USER_AREA_SIZE)
		return -EIO;
	if (off >= sizeof(struct pt_regs))
		return 0;
	newregs = *task_pt_regs(tsk);
	newregs.uregs[off >> 2] = val;
	if (!valid_user_regs(&newregs))
		return -EINVAL;
	task_pt_regs(tsk)->uregs[off >> 2] = val;
	return 0;
}

/* The tracer's buffer of a block request lies wholly in its own user range. */
bool tracer_range_ok(unsigned long data, unsigned long size)
{
	return data + size >= data && data + size <= current_thread_info()->addr_limit;
}

/* A system-call stop: ip tells the tracer which one; the tracer's signal is sent on resume. */
void tracehook_report_syscall(struct pt_regs *regs, enum ptrace_syscall_dir dir)
{
	unsigned long ip = regs->ARM_ip;
	int ptrace = (int)current->ptrace;

	regs->ARM_ip = dir;
	if (ptrace & PT_PTRACED) {
		ptrace_notify(SIGTRAP | ((ptrace & PT_TRACESYSGOOD) ? 0x80 : 0));
		if (current->exit_code) {
			send_sig(current->exit_code, current, 1);
			current->exit_code = 0;
		}
		/* A tracer that killed the thread at entry skips the call. */
		if (dir == PTRACE_SYSCALL_ENTER && fatal_signal_pending(current))
			current_thread_info()->syscall = (u32)-1;
	}
	regs->ARM_ip = ip;
}

int break_trap(struct pt_regs *regs, unsigned int instr)
{
	ptrace_break(current, regs);
	return 0;
}

struct undef_hook arm_break_hook = {
	.node = {}, .instr_mask = 0x0fffffff, .instr_val = 0x07f001f0, .cpsr_mask = PSR_T_BIT, .cpsr_val = 0,
	.fn = break_trap,
};
struct undef_hook thumb_break_hook = {
	.node = {}, .instr_mask = 0xffffffff, .instr_val = 0x0000de01, .cpsr_mask = PSR_T_BIT,
	.cpsr_val = PSR_T_BIT, .fn = break_trap,
};
struct undef_hook thumb2_break_hook = {
	.node = {}, .instr_mask = 0xffffffff, .instr_val = 0xf7f0a000, .cpsr_mask = PSR_T_BIT,
	.cpsr_val = PSR_T_BIT, .fn = break_trap,
};

struct pt_regs_offset {
	const char *name;
	int offset;
};

#define REG_OFFSET_NAME(r) { .name = #r, .offset = offsetof(struct pt_regs, ARM_##r) }

const struct pt_regs_offset regoffset_table[] = {
	REG_OFFSET_NAME(r0), REG_OFFSET_NAME(r1), REG_OFFSET_NAME(r2),  REG_OFFSET_NAME(r3),
	REG_OFFSET_NAME(r4), REG_OFFSET_NAME(r5), REG_OFFSET_NAME(r6),  REG_OFFSET_NAME(r7),
	REG_OFFSET_NAME(r8), REG_OFFSET_NAME(r9), REG_OFFSET_NAME(r10), REG_OFFSET_NAME(fp),
	REG_OFFSET_NAME(ip), REG_OFFSET_NAME(sp), REG_OFFSET_NAME(lr),  REG_OFFSET_NAME(pc),
	REG_OFFSET_NAME(cpsr), REG_OFFSET_NAME(ORIG_r0), { .name = NULL, .offset = 0 },
};

} /* namespace */

extern "C" {

const struct user_regset_view *task_user_regset_view(struct task_struct *task)
{
	return &user_arm_view;
}

void ptrace_disable(struct task_struct *child)
{
}

void ptrace_break(struct task_struct *tsk, struct pt_regs *regs)
{
	struct kernel_siginfo info;

	memset(&info, 0, sizeof(info));
	info.si_signo = SIGTRAP;
	info.si_code = TRAP_BRKPT;
	info.si_addr = (void __user *)instruction_pointer(regs);
	force_sig_info(SIGTRAP, &info, tsk);
}

static int __init ptrace_break_init(void)
{
	register_undef_hook(&arm_break_hook);
	register_undef_hook(&thumb_break_hook);
	register_undef_hook(&thumb2_break_hook);
	return 0;
}
core_initcall(ptrace_break_init);

int regs_query_register_offset(const char *name)
{
	for (const struct pt_regs_offset *roff = regoffset_table; roff->name; roff++)
		if (!strcmp(roff->name, name))
			return roff->offset;
	return -EINVAL;
}

const char *regs_query_register_name(unsigned int offset)
{
	for (const struct pt_regs_offset *roff = regoffset_table; roff->name; roff++)
		if ((unsigned int)roff->offset == offset)
			return roff->name;
	return NULL;
}

bool regs_within_kernel_stack(struct pt_regs *regs, unsigned long addr)
{
	return (addr & ~(THREAD_SIZE - 1)) == (regs->ARM_sp & ~(THREAD_SIZE - 1));
}

unsigned long regs_get_kernel_stack_nth(struct pt_regs *regs, unsigned int n)
{
	unsigned long *addr = (unsigned long *)regs->ARM_sp + n;

	return regs_within_kernel_stack(regs, (unsigned long)addr) ? *addr : 0;
}

long arch_ptrace(struct task_struct *child, long request, unsigned long addr, unsigned long data)
{
	unsigned long __user *datap = (unsigned long __user *)data;
	const struct user_regset_view *view = &user_arm_view;

	switch (request) {
	case PTRACE_PEEKUSR:
		return ptrace_read_user(child, addr, datap);
	case PTRACE_POKEUSR:
		return ptrace_write_user(child, addr, data);

	case PTRACE_GETREGS:
	case PTRACE_SETREGS:
	case PTRACE_GETFPREGS:
	case PTRACE_SETFPREGS:
	case PTRACE_GETVFPREGS:
	case PTRACE_SETVFPREGS: {
		bool get = request == PTRACE_GETREGS || request == PTRACE_GETFPREGS || request == PTRACE_GETVFPREGS;
		unsigned int setno = REGSET_GPR, size = sizeof(struct pt_regs), len = size;

		if (request == PTRACE_GETFPREGS || request == PTRACE_SETFPREGS) {
			setno = REGSET_FPR;
			size = FP_REQUEST_SIZE;
			len = sizeof(struct user_fp);
		} else if (request == PTRACE_GETVFPREGS || request == PTRACE_SETVFPREGS) {
			setno = REGSET_VFP;
			size = len = VFP_SET_SIZE;
		}
		if (!tracer_range_ok(data, size))
			return -EFAULT;
		return get ? copy_regset_to_user(child, view, setno, 0, len, datap)
			   : copy_regset_from_user(child, view, setno, 0, len, datap);
	}

	case PTRACE_GETWMMXREGS:
		/* No processor this runs on has iWMMXt, so no thread uses it. */
		return -ENODATA;
	case PTRACE_SETWMMXREGS:
		return -EACCES;

	case PTRACE_GET_THREAD_AREA:
		return copy_to_user(datap, &task_thread_info(child)->tp_value[0], sizeof(unsigned long)) ? -EFAULT
													 : 0;
	case PTRACE_SET_SYSCALL:
		task_thread_info(child)->syscall = (u32)data;
		return 0;

	case PTRACE_GETHBPREGS:
		return ptrace_gethbpregs(child, (long)addr, datap);
	case PTRACE_SETHBPREGS:
		return ptrace_sethbpregs(child, (long)addr, datap);

	default:
		return ptrace_request(child, request, addr, data);
	}
}

int syscall_trace_enter(struct pt_regs *regs, int scno)
{
	current_thread_info()->syscall = (u32)scno;
	if (test_tsk_thread_flag(current, TIF_SYSCALL_TRACE))
		tracehook_report_syscall(regs, PTRACE_SYSCALL_ENTER);
	/*
	 * Secure computing sees the call the tracer left: one its mode refuses
	 * is skipped, its result already set. Then the number that remains.
	 */
	if (test_tsk_thread_flag(current, TIF_SECCOMP) && __secure_computing(NULL) == -1)
		return -1;
	return (int)current_thread_info()->syscall;
}

void syscall_trace_exit(struct pt_regs *regs)
{
	if (test_tsk_thread_flag(current, TIF_SYSCALL_TRACE))
		tracehook_report_syscall(regs, PTRACE_SYSCALL_EXIT);
}

} /* extern "C" */
