// SPDX-License-Identifier: GPL-2.0
/*
 * A tracer's hardware breakpoints: requests 29 and 30 read and write the
 * address and control words of a tracee's 16 breakpoint and 16
 * watchpoint slots (num > 0 and num < 0; num 0 is the resource word),
 * each slot holding a user breakpoint event created on first write. A hit
 * stops the tracee with SIGTRAP whose si_errno names the slot.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/hw_breakpoint.h>
#include <norva/kernel.h>
#include <norva/sched.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <asm/hw_breakpoint.h>
#include <asm/processor.h>
#include <asm/uaccess.h>

namespace {

/* The slot of num: odd numbers the address word, even the control word. */
long ptrace_hbp_num_to_idx(long num)
{
	if (num < 0)
		num = (ARM_MAX_HBP_SLOTS << 1) - num;
	return (num - 1) >> 1;
}

long ptrace_hbp_idx_to_num(int idx)
{
	long mid = ARM_MAX_HBP_SLOTS << 1;
	long num = (idx << 1) + 1;

	return num > mid ? mid - num : num;
}

void ptrace_hbptriggered(struct perf_event *bp, struct perf_sample_data *data, struct pt_regs *regs)
{
	struct arch_hw_breakpoint *bkpt = counter_arch_bp(bp);
	long num = 0;

	for (int i = 0; i < ARM_MAX_HBP_SLOTS + ARM_MAX_WRP_SLOTS; ++i) {
		if (current->thread.debug.hbp[i] == bp) {
			num = ptrace_hbp_idx_to_num(i);
			break;
		}
	}
	force_sig_ptrace_errno_trap((int)num, (void __user *)(unsigned long)bkpt->trigger);
}

/* The resource word: debug architecture, longest watchpoint, watchpoint and breakpoint slots. */
u32 ptrace_get_hbp_resource_info(void)
{
	u32 reg = 0;

	reg |= arch_get_debug_arch();
	reg <<= 8;
	reg |= arch_get_max_wp_len();
	reg <<= 8;
	reg |= (u32)hw_breakpoint_slots(TYPE_DATA);
	reg <<= 8;
	reg |= (u32)hw_breakpoint_slots(TYPE_INST);
	return reg;
}

struct perf_event *ptrace_hbp_create(struct task_struct *tsk, int type)
{
	struct perf_event_attr attr = {};

	attr.type = PERF_TYPE_BREAKPOINT;
	attr.size = PERF_ATTR_SIZE_VER5;
	attr.sample_period = 1;
	attr.pinned = 1;
	attr.exclude_kernel = 1;
	attr.disabled = 1;
	attr.bp_addr = 0;
	attr.bp_len = HW_BREAKPOINT_LEN_4;
	attr.bp_type = (u32)type;
	return register_user_hw_breakpoint(&attr, ptrace_hbptriggered, NULL, tsk);
}

} /* namespace */

extern "C" {

long ptrace_gethbpregs(struct task_struct *tsk, long num, unsigned long __user *data)
{
	u32 reg;

	if (num == 0) {
		reg = ptrace_get_hbp_resource_info();
	} else {
		long idx = ptrace_hbp_num_to_idx(num);
		struct perf_event *bp;

		if (idx < 0 || idx >= ARM_MAX_HBP_SLOTS + ARM_MAX_WRP_SLOTS)
			return -EINVAL;
		bp = tsk->thread.debug.hbp[idx];
		if (!bp) {
			reg = 0;
		} else if (num & 1) {
			reg = (u32)bp->attr.bp_addr;
		} else {
			struct arch_hw_breakpoint_ctrl arch_ctrl = counter_arch_bp(bp)->ctrl;

			/* The mask as the tracer wrote it, before the shift of an unaligned address. */
			while (arch_ctrl.len && !(arch_ctrl.len & 0x1))
				arch_ctrl.len >>= 1;
			arch_ctrl.enabled = !bp->attr.disabled;
			reg = encode_ctrl_reg(arch_ctrl);
		}
	}
	return copy_to_user(data, &reg, sizeof(reg)) ? -EFAULT : 0;
}

long ptrace_sethbpregs(struct task_struct *tsk, long num, unsigned long __user *data)
{
	int implied_type, gen_len, gen_type, err;
	struct arch_hw_breakpoint_ctrl ctrl;
	struct perf_event_attr attr;
	struct perf_event *bp;
	u32 user_val;
	long idx;

	if (num == 0)
		return 0;
	implied_type = num < 0 ? HW_BREAKPOINT_RW : HW_BREAKPOINT_X;
	idx = ptrace_hbp_num_to_idx(num);
	if (idx < 0 || idx >= ARM_MAX_HBP_SLOTS + ARM_MAX_WRP_SLOTS)
		return -EINVAL;
	if (copy_from_user(&user_val, data, sizeof(user_val)))
		return -EFAULT;

	bp = tsk->thread.debug.hbp[idx];
	if (!bp) {
		bp = ptrace_hbp_create(tsk, implied_type);
		if (IS_ERR(bp))
			return PTR_ERR(bp);
		tsk->thread.debug.hbp[idx] = bp;
	}

	attr = bp->attr;
	if (num & 1) {
		attr.bp_addr = user_val;
	} else {
		decode_ctrl_reg(user_val, &ctrl);
		err = arch_bp_generic_fields(ctrl, &gen_len, &gen_type);
		if (err)
			return err;
		if ((gen_type & implied_type) != gen_type)
			return -EINVAL;
		attr.bp_len = (u64)gen_len;
		attr.bp_type = (u32)gen_type;
		attr.disabled = !ctrl.enabled;
	}
	return modify_user_hw_breakpoint(bp, &attr);
}

void clear_ptrace_hw_breakpoint(struct task_struct *tsk)
{
	memset(tsk->thread.debug.hbp, 0, sizeof(tsk->thread.debug.hbp));
}

void flush_ptrace_hw_breakpoint(struct task_struct *tsk)
{
	for (int i = 0; i < ARM_MAX_HBP_SLOTS + ARM_MAX_WRP_SLOTS; i++) {
		unregister_hw_breakpoint(tsk->thread.debug.hbp[i]);
		tsk->thread.debug.hbp[i] = NULL;
	}
}

} /* extern "C" */
