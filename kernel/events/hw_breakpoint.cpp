// SPDX-License-Identifier: GPL-2.0
/*
 * User hardware-breakpoint events: each is bound to one task, and a task
 * may hold no more events of a kind (instruction or data) than the
 * processor has slots of it, so that all of them fit in the debug
 * registers whenever the task runs. The processor installs them at each
 * switch and reports hits through perf_bp_event.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/hw_breakpoint.h>
#include <norva/list.h>
#include <norva/mutex.h>
#include <norva/sched.h>
#include <norva/slab.h>

namespace {

DEFINE_MUTEX(nr_bp_mutex);
struct list_head bp_task_head __guarded_by(nr_bp_mutex) = LIST_HEAD_INIT(bp_task_head);

enum bp_type_idx find_slot_idx(u32 bp_type)
{
	return (bp_type & HW_BREAKPOINT_RW) ? TYPE_DATA : TYPE_INST;
}

/* The events of tsk's kind type, not counting bp. */
int task_bp_pinned(struct task_struct *tsk, enum bp_type_idx type, struct perf_event *bp)
	__must_hold(&nr_bp_mutex)
{
	struct perf_event *iter;
	int count = 0;

	list_for_each_entry(iter, &bp_task_head, hw.bp_list) {
		if (iter != bp && iter->hw.target == tsk && find_slot_idx(iter->attr.bp_type) == type)
			count++;
	}
	return count;
}

} /* namespace */

extern "C" {

struct perf_event *register_user_hw_breakpoint(struct perf_event_attr *attr, perf_overflow_handler_t triggered,
					       void *context, struct task_struct *tsk)
{
	struct perf_event *bp;
	int err;

	if (attr->type != PERF_TYPE_BREAKPOINT || !tsk)
		return (struct perf_event *)ERR_PTR(-EINVAL);
	bp = (struct perf_event *)kzalloc(sizeof(*bp), GFP_KERNEL);
	if (!bp)
		return (struct perf_event *)ERR_PTR(-ENOMEM);
	bp->attr = *attr;
	bp->overflow_handler = triggered;
	bp->overflow_handler_context = context;
	bp->hw.target = tsk;
	err = hw_breakpoint_arch_parse(bp, attr, &bp->hw.info);
	if (err)
		goto fail;

	mutex_lock(&nr_bp_mutex);
	if (task_bp_pinned(tsk, find_slot_idx(attr->bp_type), NULL) >=
	    hw_breakpoint_slots(find_slot_idx(attr->bp_type))) {
		mutex_unlock(&nr_bp_mutex);
		err = -ENOSPC;
		goto fail;
	}
	list_add_tail(&bp->hw.bp_list, &bp_task_head);
	mutex_unlock(&nr_bp_mutex);
	return bp;
fail:
	kfree(bp);
	return (struct perf_event *)ERR_PTR(err);
}

int modify_user_hw_breakpoint(struct perf_event *bp, struct perf_event_attr *attr)
{
	struct arch_hw_breakpoint hw;
	enum bp_type_idx type = find_slot_idx(attr->bp_type);
	int err;

	err = hw_breakpoint_arch_parse(bp, attr, &hw);
	if (err)
		return err;
	mutex_lock(&nr_bp_mutex);
	/* A change of kind needs a free slot of the new kind. */
	if (type != find_slot_idx(bp->attr.bp_type) &&
	    task_bp_pinned(bp->hw.target, type, bp) >= hw_breakpoint_slots(type)) {
		mutex_unlock(&nr_bp_mutex);
		return -ENOSPC;
	}
	bp->attr.bp_addr = attr->bp_addr;
	bp->attr.bp_type = attr->bp_type;
	bp->attr.bp_len = attr->bp_len;
	bp->attr.disabled = attr->disabled;
	bp->hw.info = hw;
	mutex_unlock(&nr_bp_mutex);
	return 0;
}

void unregister_hw_breakpoint(struct perf_event *bp)
{
	if (!bp)
		return;
	mutex_lock(&nr_bp_mutex);
	list_del(&bp->hw.bp_list);
	mutex_unlock(&nr_bp_mutex);
	kfree(bp);
}

void perf_bp_event(struct perf_event *bp, void *regs)
{
	if (!bp->attr.disabled)
		bp->overflow_handler(bp, NULL, (struct pt_regs *)regs);
}

} /* extern "C" */
