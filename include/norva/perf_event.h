/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Performance events: what the process code calls, and the event record
 * of the one kind built so far, the hardware breakpoint.
 */
#ifndef _NORVA_PERF_EVENT_H
#define _NORVA_PERF_EVENT_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/types.h>
#include <asm/hw_breakpoint.h>

#define PERF_TYPE_BREAKPOINT 5
/* The attribute record's size at its fifth version. */
#define PERF_ATTR_SIZE_VER5 112

struct perf_event_attr {
	u32 type;
	u32 size;
	u64 config;
	u64 sample_period;
	u64 sample_type;
	u64 read_format;
	u64 disabled : 1, inherit : 1, pinned : 1, exclusive : 1, exclude_user : 1, exclude_kernel : 1,
		__reserved_1 : 58;
	u32 bp_type;
	u64 bp_addr;
	u64 bp_len;
};

struct perf_event;
struct perf_sample_data;
struct pt_regs;
struct task_struct;

typedef void (*perf_overflow_handler_t)(struct perf_event *, struct perf_sample_data *, struct pt_regs *regs);

struct hw_perf_event {
	struct arch_hw_breakpoint info;
	struct task_struct *target;
	struct list_head bp_list; /* in the list of registered breakpoint events */
};

struct perf_event {
	struct perf_event_attr attr;
	struct hw_perf_event hw;
	perf_overflow_handler_t overflow_handler;
	void *overflow_handler_context;
};

static inline struct arch_hw_breakpoint *counter_arch_bp(struct perf_event *bp)
{
	return &bp->hw.info;
}

__BEGIN_DECLS
/* Disable or enable every event the current task owns: 0. */
int perf_event_task_disable(void);
int perf_event_task_enable(void);
/* A breakpoint event hit in regs: its overflow handler runs. */
void perf_bp_event(struct perf_event *bp, void *data);
__END_DECLS

#endif /* _NORVA_PERF_EVENT_H */
