// Workqueues with the real scheduler on one CPU: the test's thread is the
// idle task, which queues work and lets the workers run until nothing is
// runnable; scenarios that must sleep (flushing, cancelling) run in a
// kernel thread of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"

struct work_struct;
struct workqueue_struct;
struct delayed_work;
struct timer_list;

typedef void (*work_func_t)(work_struct *);

// The kernel's layouts on this 32-bit host build (checked against the
// kernel's own headers by the sizes below).
struct list_head {
	list_head *next, *prev;
};
struct hlist_node {
	hlist_node *next, **pprev;
};
struct work_struct {
	int data;
	list_head entry;
	work_func_t func;
};
struct timer_list {
	hlist_node entry;
	unsigned long expires;
	void (*function)(timer_list *);
	unsigned int flags;
};
struct delayed_work {
	work_struct work;
	timer_list timer;
	workqueue_struct *wq;
	int cpu;
};
struct completion {
	unsigned int done;
	struct {
		int lock;
		list_head head;
	} wait;
};

extern "C" {
void fx_boot(int cpus);
int fx_run_until_idle(void);
extern volatile unsigned long jiffies;

void wf_boot(void);
void wf_advance(unsigned long n);
int wf_work_pool_id(work_struct *work);
unsigned int wf_work_data(work_struct *work);
bool wf_task_exists(const char *name);
int wf_pool_workers(int cpu, int highpri);
int wf_pool_idle(int cpu, int highpri);
bool wf_run_in_task(void (**fnp)(void));
extern bool wf_fail_threads;
bool wf_wake_manager(int cpu, int highpri);
void complete_all(completion *x);
typedef unsigned long long async_cookie_t;
struct async_domain {
	list_head pending;
	unsigned registered : 1;
};
async_cookie_t async_schedule(void (*func)(void *, async_cookie_t), void *data);
async_cookie_t async_schedule_domain(void (*func)(void *, async_cookie_t), void *data, async_domain *domain);
void async_synchronize_full(void);
void async_synchronize_full_domain(async_domain *domain);
void async_synchronize_cookie(async_cookie_t cookie);
bool current_is_async(void);

extern workqueue_struct *system_wq;
extern workqueue_struct *system_highpri_wq;
extern workqueue_struct *system_unbound_wq;
extern workqueue_struct *system_freezable_wq;
void freeze_workqueues_begin(void);
bool freeze_workqueues_busy(void);
void thaw_workqueues(void);
int workqueue_init_early(void);
int workqueue_init(void);
workqueue_struct *__alloc_workqueue_key(const char *fmt, unsigned int flags, int max_active, void *key,
					const char *lock_name, ...);
void destroy_workqueue(workqueue_struct *wq);
void workqueue_set_max_active(workqueue_struct *wq, int max_active);
bool queue_work_on(int cpu, workqueue_struct *wq, work_struct *work);
bool queue_work(workqueue_struct *wq, work_struct *work);
bool queue_delayed_work_on(int cpu, workqueue_struct *wq, delayed_work *dwork, unsigned long delay);
bool mod_delayed_work_on(int cpu, workqueue_struct *wq, delayed_work *dwork, unsigned long delay);
void delayed_work_timer_fn(timer_list *t);
void init_timer_key(timer_list *timer, void (*func)(timer_list *), unsigned int flags, const char *name,
		    void *key);
void flush_workqueue(workqueue_struct *wq);
void drain_workqueue(workqueue_struct *wq);
bool flush_work(work_struct *work);
bool cancel_work_sync(work_struct *work);
bool cancel_delayed_work(delayed_work *dwork);
bool cancel_delayed_work_sync(delayed_work *dwork);
unsigned int work_busy(work_struct *work);
work_struct *current_work(void);
void complete(completion *x);
void wait_for_completion(completion *x);
void __init_waitqueue_head(void *wq_head, const char *name, void *key);
}

namespace {

constexpr unsigned int WORK_STRUCT_PENDING = 1, WORK_STRUCT_DELAYED = 2, WORK_STRUCT_NO_POOL = 0xffffffe0;
constexpr unsigned int WQ_UNBOUND = 2, WQ_MEM_RECLAIM = 8, WQ_HIGHPRI = 0x10, WQ_ORDERED = 0x20000 | 0x80000 | WQ_UNBOUND;
constexpr int WORK_CPU_UNBOUND = 8;
constexpr unsigned int TIMER_IRQSAFE = 0x00200000;

void init_work(work_struct *w, work_func_t fn)
{
	w->data = (int)WORK_STRUCT_NO_POOL;
	w->entry.next = w->entry.prev = &w->entry;
	w->func = fn;
}

void init_completion(completion *c)
{
	c->done = 0;
	__init_waitqueue_head(&c->wait, nullptr, nullptr);
}

workqueue_struct *alloc_wq(const char *name, unsigned int flags, int max_active)
{
	return __alloc_workqueue_key("%s", flags, max_active, nullptr, nullptr, name);
}

// Items that log their id when they run; a blocking one waits on its gate first.
struct Item {
	work_struct work;
	int id;
	completion *gate;
};
std::vector<int> ran;

void log_item(work_struct *w)
{
	Item *item = reinterpret_cast<Item *>(w);
	ran.push_back(item->id);
	if (item->gate)
		wait_for_completion(item->gate);
}

void make_item(Item *item, int id, completion *gate = nullptr)
{
	init_work(&item->work, log_item);
	item->id = id;
	item->gate = gate;
}

class Workqueue : public ::testing::Test {
protected:
	static void SetUpTestSuite()
	{
		// One boot for the suite: the system queues and per-CPU pools live for ever.
		wf_boot();
		static Item early;
		make_item(&early, 99);
		ASSERT_TRUE(queue_work(system_wq, &early.work));
		init_work(&early_delayed.work, [](work_struct *) { early_delayed_runs++; });
		init_timer_key(&early_delayed.timer, delayed_work_timer_fn, TIMER_IRQSAFE, nullptr, nullptr);
		ASSERT_TRUE(queue_delayed_work_on(WORK_CPU_UNBOUND, system_wq, &early_delayed, 3));
		ASSERT_EQ(workqueue_init_early(), 0);
		early_ran_before_init = false;
		fx_run_until_idle();
		early_ran_before_init = !ran.empty();
		ASSERT_EQ(workqueue_init(), 0);
		fx_run_until_idle();
		early_ran_after_init = ran.size() == 1 && ran[0] == 99;
	}
	void SetUp() override
	{
		ran.clear();
		host_log_clear();
		host_warnings_clear();
	}
	void TearDown() override { EXPECT_EQ(host_warnings(), 0) << host_log(); }
	static bool early_ran_before_init, early_ran_after_init;
	static delayed_work early_delayed;
	static int early_delayed_runs;
};
bool Workqueue::early_ran_before_init, Workqueue::early_ran_after_init;
delayed_work Workqueue::early_delayed;
int Workqueue::early_delayed_runs;

TEST_F(Workqueue, StartUpCreatesNamedWorkersAndRunsEarlyWork)
{
	EXPECT_FALSE(early_ran_before_init) << "work ran before any worker existed";
	EXPECT_TRUE(early_ran_after_init);
	EXPECT_TRUE(wf_task_exists("kworker/0:0"));
	EXPECT_TRUE(wf_task_exists("kworker/0:0H"));
	// Eight possible CPUs own pool IDs 0-15; the first unbound pool is 16.
	EXPECT_TRUE(wf_task_exists("kworker/u16:0"));
	EXPECT_FALSE(wf_task_exists("kworker/1:0")) << "offline CPUs get no workers";

	// Delayed work queued before the queues existed keeps its delay.
	EXPECT_EQ(early_delayed_runs, 0);
	wf_advance(2);
	fx_run_until_idle();
	EXPECT_EQ(early_delayed_runs, 0);
	wf_advance(1);
	fx_run_until_idle();
	EXPECT_EQ(early_delayed_runs, 1);
}

TEST_F(Workqueue, PendingItemIsNotQueuedTwice)
{
	Item a;
	make_item(&a, 1);
	EXPECT_TRUE(queue_work(system_wq, &a.work));
	EXPECT_FALSE(queue_work(system_wq, &a.work));
	EXPECT_FALSE(queue_work(system_highpri_wq, &a.work));
	fx_run_until_idle();
	EXPECT_EQ(ran, std::vector<int>({1}));
	EXPECT_EQ(wf_work_data(&a.work) & WORK_STRUCT_PENDING, 0u);
	// Off queue the word records the pool that ran it: CPU 0's normal pool.
	EXPECT_EQ(wf_work_pool_id(&a.work), 0);
	EXPECT_TRUE(queue_work(system_highpri_wq, &a.work));
	fx_run_until_idle();
	EXPECT_EQ(wf_work_pool_id(&a.work), 1);
}

// A blocking item lets the next item of its pool run: the sleeping hook wakes
// an idle worker (created by the manager when the first one took the item).
TEST_F(Workqueue, BlockedItemDoesNotHoldUpItsPool)
{
	completion gate;
	init_completion(&gate);
	Item a, b;
	make_item(&a, 1, &gate);
	make_item(&b, 2);
	queue_work_on(0, system_wq, &a.work);
	queue_work_on(0, system_wq, &b.work);
	fx_run_until_idle();
	EXPECT_EQ(ran, std::vector<int>({1, 2}));
	EXPECT_GE(wf_pool_workers(0, 0), 2);
	EXPECT_EQ(work_busy(&a.work), 2u) << "a is still running";
	complete(&gate);
	fx_run_until_idle();
	EXPECT_EQ(work_busy(&a.work), 0u);
	EXPECT_EQ(wf_pool_idle(0, 0), wf_pool_workers(0, 0));
}

// Items that do not block run one after another on one worker.
TEST_F(Workqueue, NonBlockingItemsRunInOrderOnOneWorker)
{
	Item items[4];
	for (int i = 0; i < 4; i++) {
		make_item(&items[i], i);
		queue_work_on(0, system_highpri_wq, &items[i].work);
	}
	int before = wf_pool_workers(0, 1);
	fx_run_until_idle();
	EXPECT_EQ(ran, std::vector<int>({0, 1, 2, 3}));
	// At most one more worker: the manager's spare, never one per item.
	EXPECT_LE(wf_pool_workers(0, 1), before + 1);
}

// With max_active items active the rest wait inactive and start in queueing order.
TEST_F(Workqueue, MaxActiveKeepsLaterItemsInactiveInOrder)
{
	workqueue_struct *wq = alloc_wq("wq_test_limit", 0, 2);
	ASSERT_NE(wq, nullptr);
	completion gates[4];
	Item items[4];
	for (int i = 0; i < 4; i++) {
		init_completion(&gates[i]);
		make_item(&items[i], i, &gates[i]);
		queue_work_on(0, wq, &items[i].work);
	}
	fx_run_until_idle();
	EXPECT_EQ(ran, std::vector<int>({0, 1}));
	EXPECT_EQ(wf_work_data(&items[2].work) & WORK_STRUCT_DELAYED, WORK_STRUCT_DELAYED);
	EXPECT_EQ(wf_work_data(&items[3].work) & WORK_STRUCT_DELAYED, WORK_STRUCT_DELAYED);
	complete(&gates[1]);
	fx_run_until_idle();
	EXPECT_EQ(ran, std::vector<int>({0, 1, 2}));
	complete(&gates[0]);
	fx_run_until_idle();
	EXPECT_EQ(ran, std::vector<int>({0, 1, 2, 3}));
	complete(&gates[2]);
	complete(&gates[3]);
	fx_run_until_idle();
	destroy_workqueue(wq);
	fx_run_until_idle();
}

TEST_F(Workqueue, MaxActiveOutOfRangeIsClamped)
{
	struct Row {
		int requested;
		const char *message;
	} rows[] = {
		{600, "max_active 600 requested for wq_test_clamp is out of range, clamping between 1 and 512"},
		{-1, "max_active -1 requested for wq_test_clamp is out of range, clamping between 1 and 512"},
	};
	for (const Row &r : rows) {
		host_log_clear();
		workqueue_struct *wq = alloc_wq("wq_test_clamp", 0, r.requested);
		ASSERT_NE(wq, nullptr);
		EXPECT_NE(host_log().find(r.message), std::string::npos) << host_log();
		destroy_workqueue(wq);
		fx_run_until_idle();
	}
	host_log_clear();
	workqueue_struct *wq = alloc_wq("wq_test_clamp", 0, 0);
	EXPECT_EQ(host_log().find("clamping"), std::string::npos) << "0 means the default, 256";
	destroy_workqueue(wq);
	fx_run_until_idle();
}

// An ordered queue runs one item at a time in queueing order, even when they block.
TEST_F(Workqueue, OrderedQueueRunsOneAtATime)
{
	workqueue_struct *wq = alloc_wq("wq_test_ordered", WQ_ORDERED, 1);
	ASSERT_NE(wq, nullptr);
	completion gate;
	init_completion(&gate);
	Item a, b, c;
	make_item(&a, 1, &gate);
	make_item(&b, 2);
	make_item(&c, 3);
	queue_work(wq, &a.work);
	queue_work(wq, &b.work);
	queue_work(wq, &c.work);
	fx_run_until_idle();
	EXPECT_EQ(ran, std::vector<int>({1}));
	complete(&gate);
	fx_run_until_idle();
	EXPECT_EQ(ran, std::vector<int>({1, 2, 3}));
	destroy_workqueue(wq);
	fx_run_until_idle();
}

// Unbound queues of equal attributes share a pool.
TEST_F(Workqueue, UnboundQueuesShareTheirPool)
{
	workqueue_struct *a = alloc_wq("wq_test_ua", WQ_UNBOUND, 0);
	workqueue_struct *b = alloc_wq("wq_test_ub", WQ_UNBOUND, 0);
	workqueue_struct *h = alloc_wq("wq_test_uh", WQ_UNBOUND | WQ_HIGHPRI, 0);
	ASSERT_TRUE(a && b && h);
	Item x, y, z;
	make_item(&x, 1);
	make_item(&y, 2);
	make_item(&z, 3);
	queue_work(a, &x.work);
	queue_work(b, &y.work);
	queue_work(h, &z.work);
	fx_run_until_idle();
	EXPECT_EQ(ran.size(), 3u);
	EXPECT_EQ(wf_work_pool_id(&x.work), 16);
	EXPECT_EQ(wf_work_pool_id(&y.work), 16);
	EXPECT_NE(wf_work_pool_id(&z.work), 16) << "a different nice value is another pool";
	destroy_workqueue(a);
	destroy_workqueue(b);
	destroy_workqueue(h);
	fx_run_until_idle();
}

// Delayed items: queued when the timer fires; zero delay queues at once.
TEST_F(Workqueue, DelayedItemsFollowTheirTimer)
{
	static int runs;
	runs = 0;
	delayed_work d;
	init_work(&d.work, [](work_struct *) { runs++; });
	init_timer_key(&d.timer, delayed_work_timer_fn, TIMER_IRQSAFE, nullptr, nullptr);
	d.wq = nullptr;
	d.cpu = 0;

	EXPECT_TRUE(queue_delayed_work_on(WORK_CPU_UNBOUND, system_wq, &d, 0));
	EXPECT_EQ(d.timer.entry.pprev, nullptr) << "no timer for no delay";
	fx_run_until_idle();
	EXPECT_EQ(runs, 1);

	EXPECT_TRUE(queue_delayed_work_on(WORK_CPU_UNBOUND, system_wq, &d, 10));
	EXPECT_FALSE(queue_delayed_work_on(WORK_CPU_UNBOUND, system_wq, &d, 1));
	wf_advance(9);
	fx_run_until_idle();
	EXPECT_EQ(runs, 1);
	wf_advance(1);
	fx_run_until_idle();
	EXPECT_EQ(runs, 2);

	// mod_delayed_work: false on an idle item, true on a pending one (new delay).
	EXPECT_FALSE(mod_delayed_work_on(WORK_CPU_UNBOUND, system_wq, &d, 50));
	EXPECT_TRUE(mod_delayed_work_on(WORK_CPU_UNBOUND, system_wq, &d, 5));
	wf_advance(5);
	fx_run_until_idle();
	EXPECT_EQ(runs, 3);

	EXPECT_TRUE(queue_delayed_work_on(WORK_CPU_UNBOUND, system_wq, &d, 5));
	EXPECT_TRUE(cancel_delayed_work(&d));
	EXPECT_FALSE(cancel_delayed_work(&d));
	wf_advance(10);
	fx_run_until_idle();
	EXPECT_EQ(runs, 3);
}

// Flushing and cancelling, from a kernel thread (they sleep).
struct Scenario {
	bool results[8] = {};
	std::vector<int> ran_at_flush;
};
Scenario sc;

TEST_F(Workqueue, FlushAndCancelWaitForTheRightThings)
{
	static workqueue_struct *wq;
	static completion gate;
	static Item blocker, pending, later;
	wq = alloc_wq("wq_test_flush", WQ_ORDERED, 1);
	ASSERT_NE(wq, nullptr);
	init_completion(&gate);
	make_item(&blocker, 1, &gate);
	make_item(&pending, 2);
	make_item(&later, 3);
	sc = Scenario();

	queue_work(wq, &blocker.work);
	fx_run_until_idle();
	ASSERT_EQ(ran, std::vector<int>({1})) << "the blocker runs and waits on its gate";

	static void (*scenario)(void) = [] {
		queue_work(wq, &pending.work);
		// Pending behind the blocker: taken back, never runs.
		sc.results[0] = cancel_work_sync(&pending.work);
		sc.results[1] = !cancel_work_sync(&pending.work);
		sc.results[2] = wf_work_data(&pending.work) == WORK_STRUCT_NO_POOL;
		queue_work(wq, &later.work);
		// Waits for the running blocker (the test opens its gate meanwhile).
		sc.results[3] = flush_work(&blocker.work);
		sc.results[4] = !flush_work(&blocker.work);
		flush_workqueue(wq);
		sc.ran_at_flush = ran;
		drain_workqueue(wq);
		sc.results[5] = current_work() == nullptr;
		sc.results[6] = true;
	};
	ASSERT_TRUE(wf_run_in_task(&scenario));
	fx_run_until_idle();
	EXPECT_FALSE(sc.results[6]) << "flush_work returned while the blocker still ran";
	EXPECT_EQ(ran, std::vector<int>({1}));
	complete(&gate);
	fx_run_until_idle();
	EXPECT_TRUE(sc.results[6]) << "the scenario did not finish";
	EXPECT_TRUE(sc.results[0]) << "cancel of a pending item";
	EXPECT_TRUE(sc.results[1]) << "a second cancel finds it idle";
	EXPECT_TRUE(sc.results[2]) << "a cancelled item records no pool";
	EXPECT_TRUE(sc.results[3]) << "flush_work waited";
	EXPECT_TRUE(sc.results[4]) << "flush_work of an idle item";
	EXPECT_TRUE(sc.results[5]);
	EXPECT_EQ(sc.ran_at_flush, std::vector<int>({1, 3}));
	destroy_workqueue(wq);
	fx_run_until_idle();
}

// An item queued again while it runs runs once more afterwards, never in parallel.
TEST_F(Workqueue, RequeuedWhileRunningRunsAgainAfter)
{
	static completion gate;
	static Item a;
	init_completion(&gate);
	make_item(&a, 1, &gate);
	queue_work_on(0, system_wq, &a.work);
	fx_run_until_idle();
	EXPECT_EQ(ran, std::vector<int>({1}));
	EXPECT_TRUE(queue_work_on(0, system_wq, &a.work));
	EXPECT_EQ(work_busy(&a.work), 3u) << "pending and running";
	fx_run_until_idle();
	EXPECT_EQ(ran, std::vector<int>({1})) << "the second instance waits for the first";
	complete(&gate);
	fx_run_until_idle();
	EXPECT_EQ(ran, std::vector<int>({1, 1}));
	complete(&gate);
	fx_run_until_idle();
	EXPECT_EQ(work_busy(&a.work), 0u);
}

// Freezing holds back new items of freezable queues only; thawing starts them in order.
TEST_F(Workqueue, FrozenQueuesHoldNewItemsUntilThawed)
{
	completion gate;
	init_completion(&gate);
	Item active, held1, held2, other;
	make_item(&active, 1, &gate);
	make_item(&held1, 2);
	make_item(&held2, 3);
	make_item(&other, 4);
	queue_work(system_freezable_wq, &active.work);
	fx_run_until_idle();
	freeze_workqueues_begin();
	queue_work(system_freezable_wq, &held1.work);
	queue_work(system_freezable_wq, &held2.work);
	queue_work(system_wq, &other.work);
	fx_run_until_idle();
	EXPECT_EQ(ran, std::vector<int>({1, 4})) << "only the non-freezable item started";
	EXPECT_TRUE(freeze_workqueues_busy()) << "the active item has not finished";
	complete(&gate);
	fx_run_until_idle();
	EXPECT_FALSE(freeze_workqueues_busy());
	EXPECT_EQ(ran, std::vector<int>({1, 4}));
	thaw_workqueues();
	fx_run_until_idle();
	EXPECT_EQ(ran, std::vector<int>({1, 4, 2, 3}));
}

// When a pool cannot create a worker, maydays bring the reclaim queue's rescuer
// 2 jiffies after the manager began trying; other queues' items wait.
TEST_F(Workqueue, RescuerRunsReclaimWorkWhenNoWorkerCanBeCreated)
{
	workqueue_struct *rq = alloc_wq("wq_test_reclaim", WQ_MEM_RECLAIM | WQ_HIGHPRI, 0);
	ASSERT_NE(rq, nullptr);
	EXPECT_TRUE(wf_task_exists("wq_test_reclaim")) << "the rescuer is named like its queue";

	completion gate;
	init_completion(&gate);
	int n = wf_pool_workers(0, 1);
	ASSERT_EQ(wf_pool_idle(0, 1), n);
	std::vector<Item> blockers(n + 1);
	wf_fail_threads = true;
	for (int i = 0; i <= n; i++) {
		make_item(&blockers[i], 10 + i, &gate);
		queue_work_on(0, system_highpri_wq, &blockers[i].work);
	}
	fx_run_until_idle();
	// The last idle worker became the manager instead of taking an item.
	EXPECT_EQ((int)ran.size(), n - 1) << "all but the manager are blocked; two items wait";

	Item reclaim;
	make_item(&reclaim, 1);
	queue_work_on(0, rq, &reclaim.work);
	wf_advance(1);
	fx_run_until_idle();
	EXPECT_EQ((int)ran.size(), n - 1) << "no rescue before the first mayday";
	wf_advance(1);
	fx_run_until_idle();
	ASSERT_EQ((int)ran.size(), n);
	EXPECT_EQ(ran.back(), 1) << "the rescuer ran the reclaim item, not the other queue's";

	wf_fail_threads = false;
	complete_all(&gate);
	EXPECT_TRUE(wf_wake_manager(0, 1));
	fx_run_until_idle();
	EXPECT_EQ((int)ran.size(), n + 2);
	destroy_workqueue(rq);
	fx_run_until_idle();
	EXPECT_FALSE(wf_task_exists("wq_test_reclaim")) << "destroying the queue stops its rescuer";
}

// Asynchronous calls: a waiter for cookie c waits only for smaller cookies of
// its domain; an exclusive domain is invisible to async_synchronize_full.
struct AsyncCall {
	completion gate;
	bool done, in_worker;
};
AsyncCall calls[3];
async_domain exclusive = {{&exclusive.pending, &exclusive.pending}, 0};

void async_call(void *data, async_cookie_t)
{
	AsyncCall *c = static_cast<AsyncCall *>(data);
	c->in_worker = current_is_async();
	wait_for_completion(&c->gate);
	c->done = true;
}

TEST_F(Workqueue, AsyncWaitsFollowCookieOrderAndDomains)
{
	static async_cookie_t cookies[3];
	static int waits_done;
	for (AsyncCall &c : calls) {
		init_completion(&c.gate);
		c.done = c.in_worker = false;
	}
	waits_done = 0;
	cookies[0] = async_schedule(async_call, &calls[0]);
	cookies[1] = async_schedule(async_call, &calls[1]);
	cookies[2] = async_schedule_domain(async_call, &calls[2], &exclusive);
	EXPECT_EQ(cookies[1], cookies[0] + 1);
	EXPECT_EQ(cookies[2], cookies[1] + 1);

	static void (*waiter)(void) = [] {
		async_synchronize_cookie(cookies[1]); // the first call only
		waits_done = 1;
		async_synchronize_full(); // both default-domain calls, not the exclusive one
		waits_done = 2;
		async_synchronize_full_domain(&exclusive);
		waits_done = 3;
	};
	ASSERT_TRUE(wf_run_in_task(&waiter));
	fx_run_until_idle();
	EXPECT_EQ(waits_done, 0);
	EXPECT_TRUE(calls[0].in_worker && calls[1].in_worker && calls[2].in_worker);
	complete(&calls[0].gate);
	fx_run_until_idle();
	EXPECT_EQ(waits_done, 1) << "cookie 2's wait ends once cookie 1 is done";
	complete(&calls[1].gate);
	fx_run_until_idle();
	EXPECT_EQ(waits_done, 2) << "the exclusive domain's call is still running";
	EXPECT_FALSE(calls[2].done);
	complete(&calls[2].gate);
	fx_run_until_idle();
	EXPECT_EQ(waits_done, 3);
	EXPECT_FALSE(current_is_async());
}

// After 300 s idle a pool keeps two idle workers (with no busy ones).
TEST_F(Workqueue, IdleTimerReapsSurplusWorkers)
{
	completion gate;
	init_completion(&gate);
	std::vector<Item> items(6);
	for (int i = 0; i < 6; i++) {
		make_item(&items[i], i, &gate);
		queue_work_on(0, system_highpri_wq, &items[i].work);
	}
	fx_run_until_idle();
	EXPECT_EQ(ran.size(), 6u) << "each blocking item got a worker";
	int grown = wf_pool_workers(0, 1);
	EXPECT_GE(grown, 7);
	complete_all(&gate);
	fx_run_until_idle();
	EXPECT_EQ(wf_pool_idle(0, 1), grown);
	wf_advance(75000 - 1);
	fx_run_until_idle();
	EXPECT_EQ(wf_pool_workers(0, 1), grown) << "nobody reaped before 300 s";
	wf_advance(1);
	fx_run_until_idle();
	EXPECT_EQ(wf_pool_workers(0, 1), 2);
	EXPECT_EQ(wf_pool_idle(0, 1), 2);
}

// Sixteen flushers behind one running item: fourteen get colours, the rest
// overflow until a colour frees; none returns before the item finishes, all do after.
TEST_F(Workqueue, ManyFlushersShareTheColoursAndAllReturn)
{
	static workqueue_struct *wq;
	static completion gate;
	static int flushed;
	static Item blocker;
	wq = alloc_wq("wq_test_colours", 0, 0);
	ASSERT_NE(wq, nullptr);
	init_completion(&gate);
	make_item(&blocker, 1, &gate);
	flushed = 0;
	queue_work_on(0, wq, &blocker.work);
	fx_run_until_idle();
	ASSERT_EQ(ran, std::vector<int>({1}));

	static void (*flusher)(void) = [] {
		flush_workqueue(wq);
		flushed++;
	};
	for (int i = 0; i < 16; i++)
		ASSERT_TRUE(wf_run_in_task(&flusher));
	fx_run_until_idle();
	EXPECT_EQ(flushed, 0);
	complete(&gate);
	fx_run_until_idle();
	EXPECT_EQ(flushed, 16);

	// The colours are all free again: one more flush of the idle queue returns at once.
	static void (*again)(void) = [] {
		flush_workqueue(wq);
		flushed++;
	};
	ASSERT_TRUE(wf_run_in_task(&again));
	fx_run_until_idle();
	EXPECT_EQ(flushed, 17);
	destroy_workqueue(wq);
	fx_run_until_idle();
}

} // namespace
