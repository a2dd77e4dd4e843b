// SPDX-License-Identifier: GPL-2.0
/*
 * The start-up test of the boot option "workqueue_check": process 1 queues,
 * flushes, cancels and delays work on the system queues, an ordered queue
 * and an unbound queue, runs asynchronous calls, and checks the order and
 * the results and that the first workers exist under their names. Each
 * result is printed, and "FAILED" marks a wrong one.
 */
#include <norva/async.h>
#include <norva/completion.h>
#include <norva/cpumask.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/workqueue.h>

extern "C" {

static bool workqueue_check_on __initdata;

static int __init workqueue_check_setup(char *str)
{
	workqueue_check_on = true;
	return 1;
}
__setup("workqueue_check", workqueue_check_setup);

static int failures;

static void check(bool ok, const char *what)
{
	if (!ok) {
		failures++;
		pr_err("workqueue_check: FAILED: %s\n", what);
	}
}

/* Items that record the order they ran in. */
struct wc_item {
	struct work_struct work;
	int id;
	int *log;
	int *pos;
};

static void wc_record(struct work_struct *work)
{
	struct wc_item *item = container_of(work, struct wc_item, work);

	item->log[(*item->pos)++] = item->id;
}

static bool task_named(const char *name)
{
	struct task_struct *p;
	bool found = false;

	rcu_read_lock();
	for_each_process(p) {
		if (!strcmp(p->comm, name)) {
			found = true;
			break;
		}
	}
	rcu_read_unlock();
	return found;
}

static void check_workers(void)
{
	char unbound[16];

	/* The per-CPU pools of every possible CPU come first; the unbound pool follows. */
	snprintf(unbound, sizeof(unbound), "kworker/u%u:0", 2 * num_possible_cpus());
	check(task_named("kworker/0:0"), "kworker/0:0 exists");
	check(task_named("kworker/0:0H"), "kworker/0:0H exists");
	check(task_named(unbound), "first unbound worker exists");
	pr_info("workqueue_check: workers kworker/0:0 kworker/0:0H %s\n", unbound);
}

static void check_ordered(void)
{
	struct workqueue_struct *wq = alloc_ordered_workqueue("wq_check_ordered", 0);
	struct wc_item items[5];
	int log[5] = {}, pos = 0;
	bool order = true;

	check(wq != NULL, "ordered queue created");
	if (!wq)
		return;
	for (int i = 0; i < 5; i++) {
		items[i] = { .id = i + 1, .log = log, .pos = &pos };
		INIT_WORK(&items[i].work, wc_record);
		check(queue_work(wq, &items[i].work), "queueing an idle item");
	}
	check(!queue_work(wq, &items[4].work) || pos == 5, "queueing a pending item is refused");
	flush_workqueue(wq);
	for (int i = 0; i < 5; i++)
		order = order && log[i] == i + 1;
	check(pos == 5 && order, "ordered items ran once each, in queueing order");
	check(!flush_work(&items[0].work), "flush_work of an idle item does not wait");
	destroy_workqueue(wq);
	pr_info("workqueue_check: ordered queue ran %d items in order %d %d %d %d %d\n", pos, log[0], log[1],
		log[2], log[3], log[4]);
}

/* A blocker keeps an ordered queue busy while another item is cancelled. */
struct wc_blocker {
	struct work_struct work;
	struct completion started, release;
};

static void wc_block(struct work_struct *work)
{
	struct wc_blocker *b = container_of(work, struct wc_blocker, work);

	complete(&b->started);
	wait_for_completion(&b->release);
}

static void check_cancel(void)
{
	struct workqueue_struct *wq = alloc_ordered_workqueue("wq_check_cancel", 0);
	struct wc_blocker b;
	struct wc_item item;
	int log[2] = {}, pos = 0;

	if (!wq) {
		check(false, "cancel queue created");
		return;
	}
	INIT_WORK(&b.work, wc_block);
	init_completion(&b.started);
	init_completion(&b.release);
	item = { .id = 7, .log = log, .pos = &pos };
	INIT_WORK(&item.work, wc_record);

	queue_work(wq, &b.work);
	wait_for_completion(&b.started);
	queue_work(wq, &item.work);
	check(work_busy(&b.work) == WORK_BUSY_RUNNING, "work_busy sees the running blocker");
	check(work_busy(&item.work) == WORK_BUSY_PENDING, "work_busy sees the waiting item");
	check(cancel_work_sync(&item.work), "cancel_work_sync of a pending item returns true");
	check(!cancel_work_sync(&item.work), "a second cancel returns false");
	complete(&b.release);
	flush_workqueue(wq);
	check(pos == 0, "a cancelled item never runs");
	check(queue_work(wq, &item.work), "a cancelled item can be queued again");
	flush_work(&item.work);
	check(pos == 1 && log[0] == 7, "the requeued item ran");
	destroy_workqueue(wq);
	pr_info("workqueue_check: cancel took a pending item back; it ran %d time(s) after requeueing\n", pos);
}

struct wc_delayed {
	struct delayed_work dwork;
	unsigned long ran_at;
	int runs;
};

static void wc_delayed_fn(struct work_struct *work)
{
	struct wc_delayed *d = container_of(to_delayed_work(work), struct wc_delayed, dwork);

	d->ran_at = jiffies;
	d->runs++;
}

static void check_delayed(void)
{
	struct wc_delayed d = {};
	unsigned long start;

	INIT_DELAYED_WORK(&d.dwork, wc_delayed_fn);

	/* No delay: queued at once, no timer. */
	check(queue_delayed_work(system_wq, &d.dwork, 0), "queueing with delay 0");
	check(!timer_pending(&d.dwork.timer), "delay 0 arms no timer");
	flush_delayed_work(&d.dwork);
	check(d.runs == 1, "delay 0 ran");

	/* A long delay shortened by mod_delayed_work. */
	start = jiffies;
	check(queue_delayed_work(system_wq, &d.dwork, 100 * HZ), "queueing with a long delay");
	check(!queue_delayed_work(system_wq, &d.dwork, 1), "a pending delayed item is refused");
	check(mod_delayed_work(system_wq, &d.dwork, 2), "mod_delayed_work on a pending item returns true");
	while (d.runs < 2 && time_before(jiffies, start + 10 * HZ))
		schedule_timeout_uninterruptible(1);
	check(d.runs == 2, "the shortened delay fired");
	check(time_after_eq(d.ran_at, start + 2) && time_before(d.ran_at, start + 100 * HZ),
	      "the item ran after the new delay, not the old one");

	/* Cancelled before its timer fires. */
	check(queue_delayed_work(system_wq, &d.dwork, 100 * HZ), "queueing again");
	check(cancel_delayed_work_sync(&d.dwork), "cancel_delayed_work_sync of a waiting item returns true");
	check(!timer_pending(&d.dwork.timer) && !delayed_work_pending(&d.dwork), "the cancelled item is idle");
	check(!mod_delayed_work(system_wq, &d.dwork, 0), "mod_delayed_work on an idle item returns false");
	flush_work(&d.dwork.work);
	check(d.runs == 3, "mod_delayed_work with 0 ran it");
	pr_info("workqueue_check: delayed work ran %d times, after %lu jiffies when shortened to 2\n", d.runs,
		d.ran_at - start);
}

/* Concurrency management: a blocking item lets the next one of its pool run. */
struct wc_pair {
	struct work_struct first, second;
	struct completion second_ran;
	bool first_saw_second;
};

static void wc_first(struct work_struct *work)
{
	struct wc_pair *p = container_of(work, struct wc_pair, first);

	p->first_saw_second = wait_for_completion_timeout(&p->second_ran, 5 * HZ) != 0;
}

static void wc_second(struct work_struct *work)
{
	struct wc_pair *p = container_of(work, struct wc_pair, second);

	complete(&p->second_ran);
}

static void check_concurrency(void)
{
	struct wc_pair p = {};

	INIT_WORK(&p.first, wc_first);
	INIT_WORK(&p.second, wc_second);
	init_completion(&p.second_ran);
	queue_work_on(0, system_wq, &p.first);
	queue_work_on(0, system_wq, &p.second);
	flush_work(&p.first);
	flush_work(&p.second);
	check(p.first_saw_second, "a blocked item's pool runs the next item meanwhile");
	pr_info("workqueue_check: a blocking item %s the next item of its pool\n",
		p.first_saw_second ? "did not hold up" : "held up");
}

/* Chained work: an item that requeues itself until its count runs out. */
struct wc_chain {
	struct work_struct work;
	struct workqueue_struct *wq;
	int left, runs;
};

static void wc_chain_fn(struct work_struct *work)
{
	struct wc_chain *c = container_of(work, struct wc_chain, work);

	c->runs++;
	if (--c->left > 0)
		queue_work(c->wq, &c->work);
}

static void check_unbound_drain(void)
{
	struct workqueue_struct *wq = alloc_workqueue("wq_check_unbound", WQ_UNBOUND | WQ_SYSFS, 0);
	struct wc_chain c = {};

	if (!wq) {
		check(false, "unbound queue created");
		return;
	}
	INIT_WORK(&c.work, wc_chain_fn);
	c.wq = wq;
	c.left = 20;
	queue_work(wq, &c.work);
	drain_workqueue(wq);
	check(c.runs == 20 && !work_pending(&c.work), "drain waits for chained work");
	destroy_workqueue(wq);
	pr_info("workqueue_check: unbound queue drained after %d chained runs\n", c.runs);
}

static ASYNC_DOMAIN_EXCLUSIVE(wc_domain);
static atomic_t wc_async_runs, wc_async_in_worker;

static void wc_async_fn(void *data, async_cookie_t cookie)
{
	atomic_inc(&wc_async_runs);
	if (current_is_async())
		atomic_inc(&wc_async_in_worker);
}

static void check_async(void)
{
	async_cookie_t c1, c2, c3;

	c1 = async_schedule(wc_async_fn, NULL);
	c2 = async_schedule(wc_async_fn, NULL);
	c3 = async_schedule_domain(wc_async_fn, NULL, &wc_domain);
	check(c2 == c1 + 1 && c3 == c2 + 1, "cookies increase by one");
	async_synchronize_full_domain(&wc_domain);
	async_synchronize_full();
	check(atomic_read(&wc_async_runs) == 3, "every asynchronous call ran");
	check(atomic_read(&wc_async_in_worker) == 3, "the calls ran in workers");
	check(!current_is_async(), "process 1 is not an asynchronous call");
	pr_info("workqueue_check: %d asynchronous calls ran in workers\n", atomic_read(&wc_async_in_worker));
}

void __init workqueue_check_run(void)
{
	if (!workqueue_check_on)
		return;
	check_workers();
	check_ordered();
	check_cancel();
	check_delayed();
	check_concurrency();
	check_unbound_drain();
	check_async();
	if (!failures)
		pr_info("workqueue_check: passed\n");
}

} /* extern "C" */
