// SPDX-License-Identifier: GPL-2.0
/*
 * Core system operations: a list of suspend, resume and shutdown calls of
 * core services (timekeeping among them), guarded by one mutex against
 * registration; the calls themselves run on the last CPU with interrupts
 * off.
 */
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/irqflags.h>
#include <norva/list.h>
#include <norva/mutex.h>
#include <norva/syscore_ops.h>

namespace {

DEFINE_MUTEX(syscore_ops_lock);
struct list_head syscore_ops_list __guarded_by(syscore_ops_lock) = LIST_HEAD_INIT(syscore_ops_list);

} /* namespace */

extern "C" {

void register_syscore_ops(struct syscore_ops *ops)
{
	nv::guard<struct mutex> g(&syscore_ops_lock);

	list_add_tail(&ops->node, &syscore_ops_list);
}
EXPORT_SYMBOL_GPL(register_syscore_ops);

void unregister_syscore_ops(struct syscore_ops *ops)
{
	nv::guard<struct mutex> g(&syscore_ops_lock);

	list_del(&ops->node);
}
EXPORT_SYMBOL_GPL(unregister_syscore_ops);

/* Interrupts are off and no other CPU runs: the list cannot change. */
int syscore_suspend(void) __no_thread_safety_analysis
{
	struct syscore_ops *ops;
	int ret = 0;

	list_for_each_entry_reverse(ops, &syscore_ops_list, node) {
		if (ops->suspend) {
			ret = ops->suspend();
			if (ret)
				goto err_out;
		}
	}
	return 0;
err_out:
	list_for_each_entry_continue(ops, &syscore_ops_list, node)
		if (ops->resume)
			ops->resume();
	return ret;
}

void syscore_resume(void) __no_thread_safety_analysis
{
	struct syscore_ops *ops;

	list_for_each_entry(ops, &syscore_ops_list, node)
		if (ops->resume)
			ops->resume();
}

void syscore_shutdown(void)
{
	struct syscore_ops *ops;
	nv::guard<struct mutex> g(&syscore_ops_lock);

	list_for_each_entry_reverse(ops, &syscore_ops_list, node)
		if (ops->shutdown)
			ops->shutdown();
}

} /* extern "C" */
