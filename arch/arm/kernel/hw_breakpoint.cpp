// SPDX-License-Identifier: GPL-2.0
/*
 * The processor's breakpoint and watchpoint registers (the debug unit in
 * monitor mode, reached through coprocessor 14): how many there are, how
 * a breakpoint event's address and length become a control word, and the
 * events of the thread that runs, installed at each switch. A hit is a
 * debug-event abort (status 0x22 of the long-descriptor format): the
 * event whose address matches runs its overflow handler.
 */
#include <norva/errno.h>
#include <norva/hw_breakpoint.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/notifier.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/signal.h>
#include <asm/fault.h>
#include <asm/processor.h>
#include <asm/ptrace.h>
#include <asm/switch_to.h>
#include <asm/thread_info.h>
#include <asm/memory.h>

#include "../mm/fault.h"

namespace {

/* The long-descriptor fault status of a debug event. */
constexpr int FAULT_CODE_DEBUG = 0x22;
/* DBGDSCR: monitor debug-mode enable. */
constexpr u32 ARM_DSCR_MDBGEN = 1U << 15;
/* The register groups of the debug unit (opcode2 of the access). */
enum { ARM_BASE_BVR = 4, ARM_BASE_BCR = 5, ARM_BASE_WVR = 6, ARM_BASE_WCR = 7 };

u8 debug_arch;
int core_num_brps;
int core_num_wrps;
u8 max_watchpoint_len;
/* Whether this CPU's debug unit is reset and in monitor mode, and holds a thread's events. */
DEFINE_PER_CPU(bool, debug_ready);
DEFINE_PER_CPU(bool, debug_installed);

#define READ_WB_REG_CASE(op2, m, val) \
	case ((op2) << 4) + (m): asm volatile("mrc p14, 0, %0, c0, c" #m ", " #op2 : "=r"(val)); break
#define WRITE_WB_REG_CASE(op2, m, val) \
	case ((op2) << 4) + (m): asm volatile("mcr p14, 0, %0, c0, c" #m ", " #op2 : : "r"(val)); break
#define GEN_READ_WB_REG_CASES(op2, val)                                                                          \
	READ_WB_REG_CASE(op2, 0, val); READ_WB_REG_CASE(op2, 1, val); READ_WB_REG_CASE(op2, 2, val);             \
	READ_WB_REG_CASE(op2, 3, val); READ_WB_REG_CASE(op2, 4, val); READ_WB_REG_CASE(op2, 5, val);             \
	READ_WB_REG_CASE(op2, 6, val); READ_WB_REG_CASE(op2, 7, val); READ_WB_REG_CASE(op2, 8, val);             \
	READ_WB_REG_CASE(op2, 9, val); READ_WB_REG_CASE(op2, 10, val); READ_WB_REG_CASE(op2, 11, val);           \
	READ_WB_REG_CASE(op2, 12, val); READ_WB_REG_CASE(op2, 13, val); READ_WB_REG_CASE(op2, 14, val);          \
	READ_WB_REG_CASE(op2, 15, val)
#define GEN_WRITE_WB_REG_CASES(op2, val)                                                                         \
	WRITE_WB_REG_CASE(op2, 0, val); WRITE_WB_REG_CASE(op2, 1, val); WRITE_WB_REG_CASE(op2, 2, val);          \
	WRITE_WB_REG_CASE(op2, 3, val); WRITE_WB_REG_CASE(op2, 4, val); WRITE_WB_REG_CASE(op2, 5, val);          \
	WRITE_WB_REG_CASE(op2, 6, val); WRITE_WB_REG_CASE(op2, 7, val); WRITE_WB_REG_CASE(op2, 8, val);          \
	WRITE_WB_REG_CASE(op2, 9, val); WRITE_WB_REG_CASE(op2, 10, val); WRITE_WB_REG_CASE(op2, 11, val);        \
	WRITE_WB_REG_CASE(op2, 12, val); WRITE_WB_REG_CASE(op2, 13, val); WRITE_WB_REG_CASE(op2, 14, val);       \
	WRITE_WB_REG_CASE(op2, 15, val)

/* Register n of group base (base << 4 + n; the groups' numbers are the accesses' opcode2). */
u32 read_wb_reg(int n)
{
	u32 val = 0;

	switch (n) {
		GEN_READ_WB_REG_CASES(4, val);
		GEN_READ_WB_REG_CASES(5, val);
		GEN_READ_WB_REG_CASES(6, val);
		GEN_READ_WB_REG_CASES(7, val);
	default: break;
	}
	return val;
}

void write_wb_reg(int n, u32 val)
{
	switch (n) {
		GEN_WRITE_WB_REG_CASES(4, val);
		GEN_WRITE_WB_REG_CASES(5, val);
		GEN_WRITE_WB_REG_CASES(6, val);
		GEN_WRITE_WB_REG_CASES(7, val);
	default: break;
	}
	asm volatile("isb" : : : "memory");
}

inline u32 reg(int base, int i)
{
	return (u32)((base << 4) + i);
}

u32 read_didr(void)
{
	u32 didr;

	asm volatile("mrc p14, 0, %0, c0, c0, 0" : "=r"(didr));
	return didr;
}

/* Clears the OS lock (debug 7.1 and up), every slot, and enters monitor mode. */
void reset_ctrl_regs(void)
{
	u32 dscr;

	if (debug_arch >= ARM_DEBUG_ARCH_V7_1)
		asm volatile("mcr p14, 0, %0, c1, c0, 4" : : "r"(0));
	asm volatile("isb" : : : "memory");
	for (int i = 0; i < core_num_brps; i++) {
		write_wb_reg(reg(ARM_BASE_BCR, i), 0);
		write_wb_reg(reg(ARM_BASE_BVR, i), 0);
	}
	for (int i = 0; i < core_num_wrps; i++) {
		write_wb_reg(reg(ARM_BASE_WCR, i), 0);
		write_wb_reg(reg(ARM_BASE_WVR, i), 0);
	}
	asm volatile("mrc p14, 0, %0, c0, c2, 2" : "=r"(dscr));
	dscr |= ARM_DSCR_MDBGEN;
	asm volatile("mcr p14, 0, %0, c0, c2, 2" : : "r"(dscr));
	asm volatile("isb" : : : "memory");
}

/* Whether the watchpoint control register keeps an 8-byte address select. */
u8 get_max_wp_len(void)
{
	struct arch_hw_breakpoint_ctrl ctrl = {};
	u32 ctrl_reg;

	if (!core_num_wrps)
		return 4;
	ctrl.len = ARM_BREAKPOINT_LEN_8;
	ctrl_reg = encode_ctrl_reg(ctrl);
	write_wb_reg(reg(ARM_BASE_WVR, 0), 0);
	write_wb_reg(reg(ARM_BASE_WCR, 0), ctrl_reg);
	u8 size = (read_wb_reg(reg(ARM_BASE_WCR, 0)) & ctrl_reg) == ctrl_reg ? 8 : 4;
	write_wb_reg(reg(ARM_BASE_WCR, 0), 0);
	return size;
}

/* The thread's enabled events in this CPU's slots, in slot order; the rest cleared. */
void install_thread_breakpoints(struct task_struct *tsk)
{
	struct perf_event **slots = tsk->thread.debug.hbp;
	int brp = 0, wrp = 0;
	bool any = false;

	for (int i = 0; i < ARM_MAX_HBP_SLOTS + ARM_MAX_WRP_SLOTS; i++)
		if (slots[i] && !slots[i]->attr.disabled)
			any = true;
	if (!any && !__this_cpu_read(debug_installed))
		return;
	if (!__this_cpu_read(debug_ready)) {
		reset_ctrl_regs();
		__this_cpu_write(debug_ready, true);
	}
	for (int i = 0; i < ARM_MAX_HBP_SLOTS + ARM_MAX_WRP_SLOTS; i++) {
		struct perf_event *bp = slots[i];
		struct arch_hw_breakpoint *info;
		bool watch = i >= ARM_MAX_HBP_SLOTS;

		if (!bp || bp->attr.disabled)
			continue;
		info = counter_arch_bp(bp);
		if (!watch && brp < core_num_brps) {
			write_wb_reg(reg(ARM_BASE_BVR, brp), info->address);
			write_wb_reg(reg(ARM_BASE_BCR, brp++), encode_ctrl_reg(info->ctrl) | 0x1);
		} else if (watch && wrp < core_num_wrps) {
			write_wb_reg(reg(ARM_BASE_WVR, wrp), info->address);
			write_wb_reg(reg(ARM_BASE_WCR, wrp++), encode_ctrl_reg(info->ctrl) | 0x1);
		}
	}
	for (; brp < core_num_brps; brp++)
		write_wb_reg(reg(ARM_BASE_BCR, brp), 0);
	for (; wrp < core_num_wrps; wrp++)
		write_wb_reg(reg(ARM_BASE_WCR, wrp), 0);
	__this_cpu_write(debug_installed, any);
}

int hw_breakpoint_switch(struct notifier_block *self, unsigned long cmd, void *t)
{
	struct thread_info *thread = static_cast<struct thread_info *>(t);

	if (cmd == THREAD_NOTIFY_SWITCH && thread->task)
		install_thread_breakpoints(thread->task);
	return NOTIFY_DONE;
}

struct notifier_block hw_breakpoint_notifier_block = {
	.notifier_call = hw_breakpoint_switch,
	.next = nullptr,
	.priority = 0,
};

/* The byte range [start, end) an event watches. */
void event_range(struct arch_hw_breakpoint *info, u32 *start, u32 *end)
{
	u32 len = info->ctrl.len;

	*start = info->address;
	while (len && !(len & 1)) {
		len >>= 1;
		(*start)++;
	}
	*end = *start;
	while (len & 1) {
		len >>= 1;
		(*end)++;
	}
}

/* A debug-event abort: the current thread's event that covers addr reports the hit. */
int hw_breakpoint_pending(unsigned long addr, unsigned int fsr, struct pt_regs *regs)
{
	struct perf_event **slots = current->thread.debug.hbp;
	bool prefetch = fsr & FSR_LNX_PF;
	int first = prefetch ? 0 : ARM_MAX_HBP_SLOTS;
	struct perf_event *only = NULL, *hit = NULL;
	int enabled = 0;

	/* A breakpoint's fault address is not reported: the instruction is the one at pc. */
	if (prefetch)
		addr = instruction_pointer(regs);

	for (int i = first; i < first + ARM_MAX_HBP_SLOTS; i++) {
		struct perf_event *bp = slots[i];
		u32 start, end;

		if (!bp || bp->attr.disabled)
			continue;
		enabled++;
		only = bp;
		event_range(counter_arch_bp(bp), &start, &end);
		if (addr >= start && addr < end) {
			hit = bp;
			break;
		}
	}
	/* The processor need not report a watchpoint's data address: a lone watchpoint is the one. */
	if (!hit && !prefetch && enabled == 1)
		hit = only;
	if (hit) {
		counter_arch_bp(hit)->trigger = (u32)addr;
		perf_bp_event(hit, regs);
	}
	return 0;
}

} /* namespace */

extern "C" {

u8 arch_get_debug_arch(void)
{
	return debug_arch;
}

u8 arch_get_max_wp_len(void)
{
	return max_watchpoint_len;
}

int hw_breakpoint_slots(int type)
{
	if (!debug_arch)
		return 0;
	return type == TYPE_INST ? core_num_brps : type == TYPE_DATA ? core_num_wrps : 0;
}

int arch_bp_generic_fields(struct arch_hw_breakpoint_ctrl ctrl, int *gen_len, int *gen_type)
{
	switch (ctrl.type) {
	case ARM_BREAKPOINT_EXECUTE: *gen_type = HW_BREAKPOINT_X; break;
	case ARM_BREAKPOINT_LOAD: *gen_type = HW_BREAKPOINT_R; break;
	case ARM_BREAKPOINT_STORE: *gen_type = HW_BREAKPOINT_W; break;
	case ARM_BREAKPOINT_LOAD | ARM_BREAKPOINT_STORE: *gen_type = HW_BREAKPOINT_RW; break;
	default: return -EINVAL;
	}
	switch (ctrl.len) {
	case ARM_BREAKPOINT_LEN_1: *gen_len = HW_BREAKPOINT_LEN_1; break;
	case ARM_BREAKPOINT_LEN_2: *gen_len = HW_BREAKPOINT_LEN_2; break;
	case 0x7: *gen_len = HW_BREAKPOINT_LEN_3; break;
	case ARM_BREAKPOINT_LEN_4: *gen_len = HW_BREAKPOINT_LEN_4; break;
	case ARM_BREAKPOINT_LEN_8: *gen_len = HW_BREAKPOINT_LEN_8; break;
	default: return -EINVAL;
	}
	return 0;
}

int hw_breakpoint_arch_parse(struct perf_event *bp, const struct perf_event_attr *attr,
			     struct arch_hw_breakpoint *hw)
{
	u32 offset, alignment_mask = 0x3;

	switch (attr->bp_type) {
	case HW_BREAKPOINT_X: hw->ctrl.type = ARM_BREAKPOINT_EXECUTE; break;
	case HW_BREAKPOINT_R: hw->ctrl.type = ARM_BREAKPOINT_LOAD; break;
	case HW_BREAKPOINT_W: hw->ctrl.type = ARM_BREAKPOINT_STORE; break;
	case HW_BREAKPOINT_RW: hw->ctrl.type = ARM_BREAKPOINT_LOAD | ARM_BREAKPOINT_STORE; break;
	default: return -EINVAL;
	}
	switch (attr->bp_len) {
	case HW_BREAKPOINT_LEN_1: hw->ctrl.len = ARM_BREAKPOINT_LEN_1; break;
	case HW_BREAKPOINT_LEN_2: hw->ctrl.len = ARM_BREAKPOINT_LEN_2; break;
	case HW_BREAKPOINT_LEN_3: hw->ctrl.len = 0x7; break;
	case HW_BREAKPOINT_LEN_4: hw->ctrl.len = ARM_BREAKPOINT_LEN_4; break;
	case HW_BREAKPOINT_LEN_8:
		if (hw->ctrl.type != ARM_BREAKPOINT_EXECUTE && max_watchpoint_len >= 8) {
			hw->ctrl.len = ARM_BREAKPOINT_LEN_8;
			alignment_mask = 0x7;
			break;
		}
		return -EINVAL;
	default: return -EINVAL;
	}
	/* An instruction is 2 or 4 bytes long. */
	if (hw->ctrl.type == ARM_BREAKPOINT_EXECUTE && hw->ctrl.len != ARM_BREAKPOINT_LEN_2 &&
	    hw->ctrl.len != ARM_BREAKPOINT_LEN_4)
		return -EINVAL;
	if (attr->bp_addr >= TASK_SIZE)
		return -EINVAL;

	/* An unaligned address watches from its aligned word with the mask shifted up. */
	hw->address = (u32)attr->bp_addr;
	offset = hw->address & alignment_mask;
	if (hw->ctrl.type == ARM_BREAKPOINT_EXECUTE) {
		if (offset != 0 && !(offset == 2 && hw->ctrl.len == ARM_BREAKPOINT_LEN_2))
			return -EINVAL;
	} else if (((hw->ctrl.len << offset) & ~0xffU) || (alignment_mask == 0x3 && ((hw->ctrl.len << offset) & ~0xfU))) {
		return -EINVAL;
	}
	hw->address &= ~alignment_mask;
	hw->ctrl.len = (hw->ctrl.len << offset) & 0xff;
	hw->ctrl.privilege = ARM_BREAKPOINT_USER;
	hw->ctrl.enabled = !attr->disabled;
	hw->ctrl.mismatch = 0;
	hw->trigger = 0;
	return 0;
}

static int __init arch_hw_breakpoint_init(void)
{
	u32 didr = read_didr();
	u8 version = (didr >> 16) & 0xf;

	/* Monitor-mode breakpoints through coprocessor 14 need debug 7 (the extended interface) or later. */
	if (version < ARM_DEBUG_ARCH_V7_ECP14) {
		pr_info("debug architecture 0x%x unsupported.\n", version);
		return 0;
	}
	debug_arch = version;
	core_num_brps = (int)((didr >> 24) & 0xf) + 1;
	core_num_wrps = (int)((didr >> 28) & 0xf) + 1;
	reset_ctrl_regs();
	__this_cpu_write(debug_ready, true);
	max_watchpoint_len = get_max_wp_len();
	pr_info("found %d breakpoint and %d watchpoint registers.\n", core_num_brps, core_num_wrps);
	pr_info("maximum watchpoint size is %u bytes.\n", max_watchpoint_len);

	hook_fault_code(FAULT_CODE_DEBUG, hw_breakpoint_pending, SIGTRAP, TRAP_HWBKPT, "watchpoint debug exception");
	hook_ifault_code(FAULT_CODE_DEBUG, hw_breakpoint_pending, SIGTRAP, TRAP_HWBKPT,
			 "breakpoint debug exception");
	thread_register_notifier(&hw_breakpoint_notifier_block);
	return 0;
}
arch_initcall(arch_hw_breakpoint_init);

} /* extern "C" */
