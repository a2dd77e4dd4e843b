// SPDX-License-Identifier: GPL-2.0
/*
 * The poll tables of select and poll: registering on a file's wait queues,
 * the wake-up that ends the sleep, the sleep on a high-resolution timer
 * with slack, and the deadline helpers.
 */
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/gfp.h>
#include <norva/hrtimer.h>
#include <norva/mm.h>
#include <norva/poll.h>
#include <norva/sched.h>
#include <norva/timekeeping.h>

struct poll_table_page {
	struct poll_table_page *next;
	struct poll_table_entry *entry;
	struct poll_table_entry entries[];
};

#define POLL_TABLE_FULL(table) \
	((unsigned long)((table)->entry + 1) > PAGE_SIZE + (unsigned long)(table))

#define MAX_SLACK (100 * NSEC_PER_MSEC)

static void __pollwait(struct file *filp, wait_queue_head_t *wait_address, poll_table *p);

extern "C" {

void poll_initwait(struct poll_wqueues *pwq)
{
	pwq->pt._qproc = __pollwait;
	pwq->pt._key = ~(__poll_t)0;
	pwq->polling_task = current;
	pwq->triggered = 0;
	pwq->error = 0;
	pwq->table = nullptr;
	pwq->inline_index = 0;
}

static void free_poll_entry(struct poll_table_entry *entry)
{
	remove_wait_queue(entry->wait_address, &entry->wait);
	fput(entry->filp);
}

void poll_freewait(struct poll_wqueues *pwq)
{
	struct poll_table_page *p = pwq->table;

	for (int i = 0; i < pwq->inline_index; i++)
		free_poll_entry(pwq->inline_entries + i);
	while (p) {
		struct poll_table_entry *entry = p->entry;
		do {
			entry--;
			free_poll_entry(entry);
		} while (entry > p->entries);
		struct poll_table_page *old = p;
		p = p->next;
		free_page((unsigned long)old);
	}
}

} /* extern "C" */

static struct poll_table_entry *poll_get_entry(struct poll_wqueues *p)
{
	struct poll_table_page *table = p->table;

	if (p->inline_index < N_INLINE_POLL_ENTRIES)
		return p->inline_entries + p->inline_index++;

	if (!table || POLL_TABLE_FULL(table)) {
		auto *new_table = reinterpret_cast<struct poll_table_page *>(__get_free_page(GFP_KERNEL));
		if (!new_table) {
			p->error = -ENOMEM;
			return nullptr;
		}
		new_table->entry = new_table->entries;
		new_table->next = table;
		p->table = new_table;
		table = new_table;
	}
	return table->entry++;
}

static int __pollwake(wait_queue_entry_t *wait, unsigned mode, int sync, void *key)
{
	auto *pwq = static_cast<struct poll_wqueues *>(wait->private_);
	DEFINE_WAIT_FUNC(dummy_wait, default_wake_function);
	dummy_wait.private_ = pwq->polling_task;

	/*
	 * The store of triggered is ordered before the wake-up; the sleeper
	 * sets its state before testing it, so no wake-up is lost.
	 */
	smp_wmb();
	pwq->triggered = 1;
	return default_wake_function(&dummy_wait, mode, sync, key);
}

static int pollwake(wait_queue_entry_t *wait, unsigned mode, int sync, void *key)
{
	struct poll_table_entry *entry = container_of(wait, struct poll_table_entry, wait);

	if (key && !((unsigned long)key & entry->key))
		return 0;
	return __pollwake(wait, mode, sync, key);
}

static void __pollwait(struct file *filp, wait_queue_head_t *wait_address, poll_table *p)
{
	struct poll_wqueues *pwq = container_of(p, struct poll_wqueues, pt);
	struct poll_table_entry *entry = poll_get_entry(pwq);
	if (!entry)
		return;
	entry->filp = get_file(filp);
	entry->wait_address = wait_address;
	entry->key = p->_key;
	init_waitqueue_func_entry(&entry->wait, pollwake);
	entry->wait.private_ = pwq;
	add_wait_queue(wait_address, &entry->wait);
}

extern "C" {

int poll_schedule_timeout(struct poll_wqueues *pwq, int state, ktime_t *expires, unsigned long slack)
{
	int rc = -EINTR;

	set_current_state(state);
	if (!pwq->triggered)
		rc = schedule_hrtimeout_range(expires, slack, HRTIMER_MODE_ABS);
	__set_current_state(ST_RUN);

	/* Cleared after the sleep, before the next pass reads the files. */
	WRITE_ONCE(pwq->triggered, 0);
	smp_mb();
	return rc;
}

static long __estimate_accuracy(struct timespec64 *tv)
{
	long slack;
	int divfactor = 1000;

	if (tv->tv_sec < 0)
		return 0;
	if (current->static_prio > DEFAULT_PRIO) /* positive nice */
		divfactor = divfactor / 5;
	if (tv->tv_sec > MAX_SLACK / (NSEC_PER_SEC / divfactor))
		return MAX_SLACK;

	slack = tv->tv_nsec / divfactor;
	slack += (long)(tv->tv_sec * (NSEC_PER_SEC / divfactor));
	if (slack > MAX_SLACK)
		return MAX_SLACK;
	return slack;
}

u64 select_estimate_accuracy(struct timespec64 *tv)
{
	struct timespec64 now;

	/* Real-time tasks get no slack. */
	if (current->prio < MAX_RT_PRIO)
		return 0;

	ktime_get_ts64(&now);
	now = timespec64_sub(*tv, now);
	u64 ret = (u64)__estimate_accuracy(&now);
	if (ret < current->timer_slack_ns)
		return current->timer_slack_ns;
	return ret;
}

int poll_select_set_timeout(struct timespec64 *to, time64_t sec, long nsec)
{
	struct timespec64 ts = { .tv_sec = sec, .tv_nsec = nsec };

	if (!timespec64_valid(&ts))
		return -EINVAL;

	/* A zero timeout: one pass, without reading the clock. */
	if (!sec && !nsec) {
		to->tv_sec = to->tv_nsec = 0;
	} else {
		ktime_get_ts64(to);
		*to = timespec64_add_safe(*to, ts);
	}
	return 0;
}

} /* extern "C" */
