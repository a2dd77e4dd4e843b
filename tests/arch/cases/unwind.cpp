// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/kernel/stacktrace.cpp
/*
 * The frame-pointer unwinder over a real call chain of compiled functions
 * (outer calls middle, which calls inner): return_address at each level,
 * saved traces with their skip count, limit and terminator, another task's
 * trace left empty, and frame pointers outside the stack window refused.
 */
#include "harness.h"
#include <norva/errno.h>
#include <norva/limits.h>
#include <norva/stacktrace.h>
#include <asm/stacktrace.h>

extern "C" {
char __entry_text_start[4], __entry_text_end[4];
int in_sched_functions(unsigned long addr) { return 0; }
/* The running task: any record will do, only its identity is compared. */
static char the_task;
struct task_struct *get_current(void) { return (struct task_struct *)&the_task; }
}

static void *ret_levels[2];
static void *builtin_ret[2];
static unsigned long entries[8];
static struct stack_trace full, limited, skipped;

static noinline void inner(void)
{
	ret_levels[0] = return_address(0);
	ret_levels[1] = return_address(1);
	builtin_ret[0] = __builtin_return_address(0);
	full = {0, 8, entries, 0};
	save_stack_trace(&full);
	static unsigned long two[2];
	limited = {0, 2, two, 0};
	save_stack_trace(&limited);
	static unsigned long rest[8];
	skipped = {0, 8, rest, 1};
	save_stack_trace(&skipped);
	__asm__ volatile("" ::: "memory");
}

static noinline void middle(void)
{
	builtin_ret[1] = __builtin_return_address(0);
	inner();
	__asm__ volatile("" ::: "memory");
}

static noinline void outer(void)
{
	middle();
	__asm__ volatile("" ::: "memory");
}

ARCH_TEST(return_address_and_saved_traces)
{
	outer();
	/* return_address(n) is the return address n frames above its caller. */
	CHECK_EQ((unsigned long)ret_levels[0], (unsigned long)builtin_ret[0]);
	CHECK_EQ((unsigned long)ret_levels[1], (unsigned long)builtin_ret[1]);

	/* The trace starts in inner itself, then the returns into middle and outer. */
	CHECK(full.nr_entries >= 4);
	CHECK(entries[0] > (unsigned long)inner && entries[0] < (unsigned long)inner + 512);
	CHECK_EQ(entries[1], (unsigned long)builtin_ret[0]);
	CHECK_EQ(entries[2], (unsigned long)builtin_ret[1]);
	CHECK_EQ(entries[full.nr_entries - 1], ULONG_MAX);

	/* A full trace stops at its limit, with no room for the terminator. */
	CHECK_EQ(limited.nr_entries, 2u);
	CHECK(limited.entries[1] != ULONG_MAX);

	/* Skipping one frame starts at the return into middle. */
	CHECK_EQ(skipped.entries[0], (unsigned long)builtin_ret[0]);
	CHECK_EQ(skipped.nr_entries, full.nr_entries - 1);
}

ARCH_TEST(other_tasks_and_bad_frames)
{
	unsigned long e[4] = {1, 2, 3, 4};
	struct stack_trace t = {0, 4, e, 0};

	/* Another task is not walked: only the terminator. */
	save_stack_trace_tsk((struct task_struct *)&t, &t);
	CHECK_EQ(t.nr_entries, 1u);
	CHECK_EQ(e[0], ULONG_MAX);

	/* Frame pointers below sp + 12 or above the 8 KiB window are refused. */
	static unsigned long window[2048] __attribute__((aligned(8192)));
	struct stackframe f = {0, (unsigned long)&window[100], 0, 0};

	f.fp = f.sp + 8;
	CHECK_EQ(unwind_frame(&f), -EINVAL);
	f.fp = (unsigned long)&window[2048] - 2;
	CHECK_EQ(unwind_frame(&f), -EINVAL);

	/* A good frame moves to the saved fp, sp and return address. */
	unsigned long *fp = &window[200];
	fp[-3] = 0x1111;
	fp[-2] = (unsigned long)&window[300];
	fp[-1] = 0x3333;
	f.fp = (unsigned long)fp;
	CHECK_EQ(unwind_frame(&f), 0);
	CHECK_EQ(f.fp, 0x1111ul);
	CHECK_EQ(f.sp, (unsigned long)&window[300]);
	CHECK_EQ(f.pc, 0x3333ul);
}
