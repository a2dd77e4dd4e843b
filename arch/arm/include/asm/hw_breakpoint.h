/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The processor's debug registers as breakpoint events see them: the
 * debug architecture and its slot counts, the control word of a
 * breakpoint or watchpoint, and the per-task slots a tracer programs.
 */
#ifndef _ASM_ARM_HW_BREAKPOINT_H
#define _ASM_ARM_HW_BREAKPOINT_H

#include <norva/compiler.h>
#include <norva/types.h>

/* Debug architecture versions (DBGDIDR bits 16-19). */
#define ARM_DEBUG_ARCH_V6 1
#define ARM_DEBUG_ARCH_V6_1 2
#define ARM_DEBUG_ARCH_V7_ECP14 3
#define ARM_DEBUG_ARCH_V7_MM 4
#define ARM_DEBUG_ARCH_V7_1 5
#define ARM_DEBUG_ARCH_V8 6

/* Control-word fields. */
#define ARM_BREAKPOINT_EXECUTE 0
#define ARM_BREAKPOINT_LOAD 1
#define ARM_BREAKPOINT_STORE 2
#define ARM_BREAKPOINT_PRIV 1
#define ARM_BREAKPOINT_USER 2
#define ARM_BREAKPOINT_LEN_1 0x1
#define ARM_BREAKPOINT_LEN_2 0x3
#define ARM_BREAKPOINT_LEN_4 0xf
#define ARM_BREAKPOINT_LEN_8 0xff

/* The slots a tracer sees per task: 16 breakpoints, then 16 watchpoints. */
#define ARM_MAX_HBP_SLOTS 16
#define ARM_MAX_WRP_SLOTS 16

struct arch_hw_breakpoint_ctrl {
	u32 __reserved : 9, mismatch : 1, : 9, len : 8, type : 2, privilege : 2, enabled : 1;
};

struct arch_hw_breakpoint {
	u32 address;
	u32 trigger; /* the address that hit */
	struct arch_hw_breakpoint_ctrl ctrl;
};

static inline u32 encode_ctrl_reg(struct arch_hw_breakpoint_ctrl ctrl)
{
	return (ctrl.mismatch << 22) | (ctrl.len << 5) | (ctrl.type << 3) | (ctrl.privilege << 1) | ctrl.enabled;
}

static inline void decode_ctrl_reg(u32 reg, struct arch_hw_breakpoint_ctrl *ctrl)
{
	ctrl->enabled = reg & 0x1;
	reg >>= 1;
	ctrl->privilege = reg & 0x3;
	reg >>= 2;
	ctrl->type = reg & 0x3;
	reg >>= 2;
	ctrl->len = reg & 0xff;
	reg >>= 17;
	ctrl->mismatch = reg & 0x1;
}

struct perf_event;
struct perf_event_attr;
struct pt_regs;
struct task_struct;

__BEGIN_DECLS
/* The debug architecture (0 when the processor has none usable). */
u8 arch_get_debug_arch(void);
/* The longest watchpoint in bytes (4 or 8). */
u8 arch_get_max_wp_len(void);
/* The generic length and type of a control word, or -EINVAL. */
int arch_bp_generic_fields(struct arch_hw_breakpoint_ctrl ctrl, int *gen_len, int *gen_type);
/* Checks attr and builds hw's address and control word: 0 or -EINVAL. */
int hw_breakpoint_arch_parse(struct perf_event *bp, const struct perf_event_attr *attr,
			     struct arch_hw_breakpoint *hw);

/* Requests 29 and 30: slot num of tsk (0 the resource word, > 0 breakpoints, < 0 watchpoints). */
long ptrace_gethbpregs(struct task_struct *tsk, long num, unsigned long __user *data);
long ptrace_sethbpregs(struct task_struct *tsk, long num, unsigned long __user *data);
/* A new child's slots start empty (the parent's events stay the parent's). */
void clear_ptrace_hw_breakpoint(struct task_struct *tsk);
/* Exec and exit: tsk's events go. */
void flush_ptrace_hw_breakpoint(struct task_struct *tsk);
__END_DECLS

#endif
