// SPDX-License-Identifier: GPL-2.0
/*
 * Walking kernel call chains by their frame pointers: each frame holds,
 * just below its frame pointer, the caller's fp, the caller's sp and the
 * return address. Used for saved stack traces, return_address and the
 * wait channel.
 */
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/limits.h>
#include <norva/sched.h>
#include <norva/stacktrace.h>
#include <asm/ptrace.h>
#include <asm/sections.h>
#include <asm/stacktrace.h>
#include <asm/thread_info.h>

extern "C" {

int notrace unwind_frame(struct stackframe *frame)
{
	unsigned long low = frame->sp, high = ALIGN(low, THREAD_SIZE), fp = frame->fp;

	if (fp < low + 12 || fp > high - 4)
		return -EINVAL;
	frame->fp = *(unsigned long *)(fp - 12);
	frame->sp = *(unsigned long *)(fp - 8);
	frame->pc = *(unsigned long *)(fp - 4);
	return 0;
}

void notrace walk_stackframe(struct stackframe *frame, int (*fn)(struct stackframe *, void *), void *data)
{
	while (!fn(frame, data) && unwind_frame(frame) >= 0)
		;
}

} /* extern "C" */

namespace {

struct return_address_data {
	unsigned int level;
	void *addr;
};

int save_return_addr(struct stackframe *frame, void *d)
{
	auto *data = static_cast<struct return_address_data *>(d);

	if (!data->level) {
		data->addr = (void *)frame->pc;
		return 1;
	}
	data->level--;
	return 0;
}

struct stack_trace_data {
	struct stack_trace *trace;
	bool no_sched_functions;
	unsigned int skip;
};

int save_trace(struct stackframe *frame, void *d)
{
	auto *data = static_cast<struct stack_trace_data *>(d);
	struct stack_trace *trace = data->trace;
	unsigned long addr = frame->pc;
	struct pt_regs *regs;

	if (data->no_sched_functions && in_sched_functions(addr))
		return 0;
	if (data->skip) {
		data->skip--;
		return 0;
	}
	trace->entries[trace->nr_entries++] = addr;
	if (trace->nr_entries >= trace->max_entries)
		return 1;
	/* An exception frame: the interrupted address follows. */
	if (!in_entry_text(addr))
		return 0;
	regs = (struct pt_regs *)frame->sp;
	if ((unsigned long)&regs[1] > ALIGN(frame->sp, THREAD_SIZE))
		return 0;
	trace->entries[trace->nr_entries++] = regs->ARM_pc;
	return trace->nr_entries >= trace->max_entries;
}

void end_trace(struct stack_trace *trace)
{
	if (trace->nr_entries < trace->max_entries)
		trace->entries[trace->nr_entries++] = ULONG_MAX;
}

unsigned long current_sp(void)
{
	unsigned long sp;

	__asm__ volatile("mov %0, sp" : "=r"(sp));
	return sp;
}

/* Another task may be running elsewhere: only the current one is walked. */
noinline void __save_stack_trace(struct task_struct *tsk, struct stack_trace *trace, bool nosched)
{
	struct stack_trace_data data = {trace, nosched, (unsigned int)trace->skip};
	struct stackframe frame;

	if (tsk == current) {
		/* This function and its caller are left out. */
		data.skip += 2;
		frame.fp = (unsigned long)__builtin_frame_address(0);
		frame.sp = current_sp();
		frame.lr = (unsigned long)__builtin_return_address(0);
		frame.pc = (unsigned long)__save_stack_trace;
		walk_stackframe(&frame, save_trace, &data);
	}
	end_trace(trace);
}

} /* namespace */

extern "C" {

noinline void *return_address(unsigned int level)
{
	struct return_address_data data = {level + 2, nullptr};
	struct stackframe frame;

	frame.fp = (unsigned long)__builtin_frame_address(0);
	frame.sp = current_sp();
	frame.lr = (unsigned long)__builtin_return_address(0);
	frame.pc = (unsigned long)return_address;
	walk_stackframe(&frame, save_return_addr, &data);
	return data.level ? nullptr : data.addr;
}

/*
 * The barriers keep these calls from becoming tail calls: their frames are
 * the ones the walk counts as the caller's.
 */
noinline void save_stack_trace(struct stack_trace *trace)
{
	__save_stack_trace(current, trace, false);
	barrier();
}

noinline void save_stack_trace_tsk(struct task_struct *tsk, struct stack_trace *trace)
{
	__save_stack_trace(tsk, trace, true);
	barrier();
}

void save_stack_trace_regs(struct pt_regs *regs, struct stack_trace *trace)
{
	struct stack_trace_data data = {trace, false, (unsigned int)trace->skip};
	struct stackframe frame;

	frame.fp = regs->ARM_fp;
	frame.sp = regs->ARM_sp;
	frame.lr = regs->ARM_lr;
	frame.pc = regs->ARM_pc;
	walk_stackframe(&frame, save_trace, &data);
	end_trace(trace);
}

} /* extern "C" */
