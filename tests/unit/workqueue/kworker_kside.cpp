// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side helpers of the kthread-worker tests: a table of items, each
 * usable as a plain or a delayed item, that log their number when they
 * run; a gated item waits on its gate first. The tests see plain types.
 */
#include <norva/completion.h>
#include <norva/kthread.h>
#include <norva/sched.h>
#include <norva/signal.h>

#define KW_ITEMS 8

struct kw_item {
	struct kthread_work work;
	struct kthread_delayed_work dwork;
	int id;
	bool gated;
	struct completion gate;
};

static struct kw_item kw_items[KW_ITEMS];
static int kw_ran[64];
static int kw_nr_ran;

static void kw_run(struct kw_item *item)
{
	if (kw_nr_ran < 64)
		kw_ran[kw_nr_ran++] = item->id;
	if (item->gated)
		wait_for_completion(&item->gate);
}

static void kw_plain_fn(struct kthread_work *work)
{
	kw_run(container_of(work, struct kw_item, work));
}

static void kw_delayed_fn(struct kthread_work *work)
{
	kw_run(container_of(work, struct kw_item, dwork.work));
}

extern "C" {

/* The freezer's kick of a user task: only kernel threads run here, so it is never made. */
struct sighand_struct *__lock_task_sighand(struct task_struct *t, unsigned long *flags) { return NULL; }
void unlock_task_sighand(struct task_struct *t, unsigned long *flags) {}
void signal_wake_up_state(struct task_struct *t, unsigned int state) {}

void kw_reset(void)
{
	for (int i = 0; i < KW_ITEMS; i++) {
		struct kw_item *item = &kw_items[i];

		kthread_init_work(&item->work, kw_plain_fn);
		kthread_init_delayed_work(&item->dwork, kw_delayed_fn);
		item->id = i;
		item->gated = false;
		init_completion(&item->gate);
	}
	kw_nr_ran = 0;
}

/* The numbers of the items run so far, in order; how many. */
int kw_log(int *out, int max)
{
	for (int i = 0; i < kw_nr_ran && i < max; i++)
		out[i] = kw_ran[i];
	return kw_nr_ran;
}

void kw_gate(int i) { kw_items[i].gated = true; }
void kw_open(int i) { complete(&kw_items[i].gate); }

struct kthread_worker *kw_create(unsigned int flags, int n)
{
	return kthread_create_worker(flags, "kw/%d", n);
}

const char *kw_thread_name(struct kthread_worker *w) { return w->task ? w->task->comm : NULL; }
bool kw_has_thread(struct kthread_worker *w) { return w->task != NULL; }
void kw_destroy(struct kthread_worker *w) { kthread_destroy_worker(w); }
void kw_flush(struct kthread_worker *w) { kthread_flush_worker(w); }

bool kw_queue(struct kthread_worker *w, int i) { return kthread_queue_work(w, &kw_items[i].work); }
bool kw_queue_delayed(struct kthread_worker *w, int i, unsigned long delay)
{
	return kthread_queue_delayed_work(w, &kw_items[i].dwork, delay);
}
bool kw_mod_delayed(struct kthread_worker *w, int i, unsigned long delay)
{
	return kthread_mod_delayed_work(w, &kw_items[i].dwork, delay);
}
void kw_flush_item(int i, bool delayed)
{
	kthread_flush_work(delayed ? &kw_items[i].dwork.work : &kw_items[i].work);
}
bool kw_cancel(int i) { return kthread_cancel_work_sync(&kw_items[i].work); }
bool kw_cancel_delayed(int i) { return kthread_cancel_delayed_work_sync(&kw_items[i].dwork); }

} /* extern "C" */

/* Runs fn(arg) in a kernel thread of its own, for the calls that sleep. */
static int kw_task_fn(void *arg)
{
	void **call = (void **)arg;

	((void (*)(void *))call[0])(call[1]);
	return 0;
}

extern "C" bool kw_in_task(void **call)
{
	struct task_struct *p = kthread_create(kw_task_fn, call, "kw_task");

	if (IS_ERR(p))
		return false;
	wake_up_process(p);
	return true;
}
