// SPDX-License-Identifier: GPL-2.0
/*
 * Asynchronous function calls. Cookies are taken under async_lock together
 * with the insertion into the pending lists, so list order is cookie order
 * and the head of a list holds its lowest unfinished cookie; entries finish
 * in any order and waiters re-test after every completion.
 */
#include <norva/async.h>
#include <norva/atomic.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/ktime.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/timekeeping.h>
#include <norva/wait.h>
#include <norva/workqueue.h>

#include "workqueue_internal.h"

extern "C" {

#define ASYNC_COOKIE_MAX ULLONG_MAX /* waits for everything */
#define MAX_WORK 32768

static DEFINE_SPINLOCK(async_lock);
static async_cookie_t next_cookie __guarded_by(async_lock) = 1;
static LIST_HEAD(async_global_pending);
static ASYNC_DOMAIN(async_dfl_domain);
static DECLARE_WAIT_QUEUE_HEAD(async_done);
static atomic_t entry_count;

struct async_entry {
	struct list_head domain_list;
	struct list_head global_list;
	struct work_struct work;
	async_cookie_t cookie;
	async_func_t func;
	void *data;
	struct async_domain *domain;
};

static bool async_debug(void)
{
	return initcall_debug && system_state < SYSTEM_RUNNING;
}

static async_cookie_t lowest_in_progress(struct async_domain *domain)
{
	struct async_entry *first = NULL;
	async_cookie_t ret = ASYNC_COOKIE_MAX;

	nv::guard<spinlock_t, nv::irqsave> g(&async_lock);
	if (domain) {
		if (!list_empty(&domain->pending))
			first = list_first_entry(&domain->pending, struct async_entry, domain_list);
	} else {
		if (!list_empty(&async_global_pending))
			first = list_first_entry(&async_global_pending, struct async_entry, global_list);
	}
	if (first)
		ret = first->cookie;
	return ret;
}

static void async_run_entry_fn(struct work_struct *work)
{
	struct async_entry *entry = container_of(work, struct async_entry, work);
	ktime_t calltime = 0;

	if (async_debug()) {
		pr_debug("calling  %lli_%pF @ %i\n", (long long)entry->cookie, (void *)entry->func,
			 current->pid);
		calltime = ktime_get();
	}
	entry->func(entry->data, entry->cookie);
	if (async_debug())
		pr_debug("initcall %lli_%pF returned 0 after %lld usecs\n", (long long)entry->cookie,
			 (void *)entry->func, (long long)((ktime_get() - calltime) >> 10));

	{
		nv::guard<spinlock_t, nv::irqsave> g(&async_lock);
		list_del_init(&entry->domain_list);
		list_del_init(&entry->global_list);
		kfree(entry);
		atomic_dec(&entry_count);
	}
	wake_up_all(&async_done);
}

static async_cookie_t __async_schedule(async_func_t func, void *data, struct async_domain *domain)
{
	struct async_entry *entry;
	unsigned long flags;
	async_cookie_t newcookie;

	entry = (struct async_entry *)kzalloc(sizeof(*entry), GFP_ATOMIC);
	/* Out of memory or too much outstanding: run it here, in order. */
	if (!entry || atomic_read(&entry_count) > MAX_WORK) {
		kfree(entry);
		spin_lock_irqsave(&async_lock, flags);
		newcookie = next_cookie++;
		spin_unlock_irqrestore(&async_lock, flags);
		func(data, newcookie);
		return newcookie;
	}
	INIT_LIST_HEAD(&entry->domain_list);
	INIT_LIST_HEAD(&entry->global_list);
	INIT_WORK(&entry->work, async_run_entry_fn);
	entry->func = func;
	entry->data = data;
	entry->domain = domain;

	spin_lock_irqsave(&async_lock, flags);
	newcookie = entry->cookie = next_cookie++;
	list_add_tail(&entry->domain_list, &domain->pending);
	if (domain->registered)
		list_add_tail(&entry->global_list, &async_global_pending);
	atomic_inc(&entry_count);
	spin_unlock_irqrestore(&async_lock, flags);

	queue_work_on(WORK_CPU_UNBOUND, system_unbound_wq, &entry->work);
	return newcookie;
}

async_cookie_t async_schedule(async_func_t func, void *data)
{
	return __async_schedule(func, data, &async_dfl_domain);
}
EXPORT_SYMBOL_GPL(async_schedule);

async_cookie_t async_schedule_domain(async_func_t func, void *data, struct async_domain *domain)
{
	return __async_schedule(func, data, domain);
}
EXPORT_SYMBOL_GPL(async_schedule_domain);

void async_synchronize_cookie_domain(async_cookie_t cookie, struct async_domain *domain)
{
	ktime_t starttime = 0;

	if (async_debug()) {
		pr_debug("async_waiting @ %i\n", current->pid);
		starttime = ktime_get();
	}
	wait_event(async_done, lowest_in_progress(domain) >= cookie);
	if (async_debug())
		pr_debug("async_continuing @ %i after %lli usec\n", current->pid,
			 (long long)((ktime_get() - starttime) >> 10));
}
EXPORT_SYMBOL_GPL(async_synchronize_cookie_domain);

void async_synchronize_full(void)
{
	async_synchronize_cookie_domain(ASYNC_COOKIE_MAX, NULL);
}
EXPORT_SYMBOL_GPL(async_synchronize_full);

void async_synchronize_full_domain(struct async_domain *domain)
{
	async_synchronize_cookie_domain(ASYNC_COOKIE_MAX, domain);
}
EXPORT_SYMBOL_GPL(async_synchronize_full_domain);

void async_synchronize_cookie(async_cookie_t cookie)
{
	async_synchronize_cookie_domain(cookie, &async_dfl_domain);
}
EXPORT_SYMBOL_GPL(async_synchronize_cookie);

void async_unregister_domain(struct async_domain *domain)
{
	nv::guard<spinlock_t, nv::irq> g(&async_lock);
	WARN_ON(!domain->registered || !list_empty(&domain->pending));
	domain->registered = 0;
}
EXPORT_SYMBOL_GPL(async_unregister_domain);

bool current_is_async(void)
{
	struct worker *worker = current_wq_worker();

	return worker && worker->current_func == async_run_entry_fn;
}
EXPORT_SYMBOL_GPL(current_is_async);

} /* extern "C" */
