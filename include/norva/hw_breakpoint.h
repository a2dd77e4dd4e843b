/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Hardware breakpoints as performance events: a user breakpoint event
 * watches one address of one task for an access of its type and calls its
 * overflow handler when the processor reports a hit. The processor's side
 * (slot counts, the control-word encoding, installing the events of the
 * task that runs) is in <asm/hw_breakpoint.h>.
 */
#ifndef _NORVA_HW_BREAKPOINT_H
#define _NORVA_HW_BREAKPOINT_H

#include <norva/compiler.h>
#include <norva/perf_event.h>

enum {
	HW_BREAKPOINT_LEN_1 = 1,
	HW_BREAKPOINT_LEN_2 = 2,
	HW_BREAKPOINT_LEN_3 = 3,
	HW_BREAKPOINT_LEN_4 = 4,
	HW_BREAKPOINT_LEN_8 = 8,
};

enum {
	HW_BREAKPOINT_EMPTY = 0,
	HW_BREAKPOINT_R = 1,
	HW_BREAKPOINT_W = 2,
	HW_BREAKPOINT_RW = HW_BREAKPOINT_R | HW_BREAKPOINT_W,
	HW_BREAKPOINT_X = 4,
	HW_BREAKPOINT_INVALID = HW_BREAKPOINT_RW | HW_BREAKPOINT_X,
};

/* The two kinds of slot a processor has. */
enum bp_type_idx { TYPE_INST = 0, TYPE_DATA = 1, TYPE_MAX };

struct task_struct;

__BEGIN_DECLS
/* A breakpoint event for tsk as attr describes it, or an error pointer (-ENOSPC without a slot). */
struct perf_event *register_user_hw_breakpoint(struct perf_event_attr *attr, perf_overflow_handler_t triggered,
					       void *context, struct task_struct *tsk);
/* Gives bp attr's address, length, type and enabled state; on error bp keeps its old ones. */
int modify_user_hw_breakpoint(struct perf_event *bp, struct perf_event_attr *attr);
void unregister_hw_breakpoint(struct perf_event *bp);
/* The processor's number of slots of a kind. */
int hw_breakpoint_slots(int type);
__END_DECLS

static inline int hw_breakpoint_type(struct perf_event *bp)
{
	return bp->attr.bp_type;
}

static inline unsigned long hw_breakpoint_addr(struct perf_event *bp)
{
	return (unsigned long)bp->attr.bp_addr;
}

#endif
