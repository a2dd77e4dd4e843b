// Task creation, PIDs and kernel threads: the start-up's PID order and
// family, kthread_stop's results, unwinding of every failed allocation of
// a creation, and the PID allocator's numbering rules.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

struct task_struct;
struct pid;
struct pid_namespace;

extern "C" {
void pfx_boot(void);
int pfx_run_until_idle(void);
bool pfx_run(void (*fn)(void *), void *arg);
int pfx_start_kthreadd(void);
int pfx_pid(task_struct *t);
int pfx_exit_state(task_struct *t);
const char *pfx_comm(task_struct *t);
task_struct *pfx_parent(task_struct *t);
task_struct *pfx_init_task(void);
task_struct *pfx_reaper(void);
int pfx_usage(task_struct *t);
int pfx_nr_threads(void);
int pfx_children(task_struct *t);
void pfx_set_max_threads(int n);
int pfx_max_threads(void);
unsigned int pfx_pid_cursor(void);
void pfx_set_pid_cursor(unsigned int c);
pid_namespace *pfx_ns(void);
int pfx_pid_number(pid *p);
void pfx_get(task_struct *t);
void pfx_put(task_struct *t);
int pfx_nr_cpus_allowed(task_struct *t);
int pfx_set_normal_prio(task_struct *t, int prio);
void pfx_pi_lock(task_struct *t);
void pfx_pi_unlock(task_struct *t);
struct pfx_woken_waiter {
	volatile bool checked;
	volatile bool stop_sent;
};
int pfx_woken_waiter_fn(void *data);

int kernel_thread(int (*fn)(void *), void *arg, unsigned long flags);
task_struct *kthread_create_on_node(int (*fn)(void *), void *data, int node, const char *fmt, ...);
int kthread_stop(task_struct *k);
bool kthread_should_stop(void);
bool kthread_should_park(void);
int wake_up_process(task_struct *p);
void schedule(void);
task_struct *find_task_by_vpid(int nr);
task_struct *get_current(void);
pid *alloc_pid(pid_namespace *ns);
void free_pid(pid *p);
extern int pid_max;
extern task_struct *kthreadd_task;

void host_rcu_grace_period(void);
void host_kmalloc_fail(int skip, int n);
long host_kmalloc_live(void);
long host_pages_live(void);
void host_pages_fail_next(int n);
}

namespace {

constexpr unsigned long kCloneFs = 0x200;
constexpr int kExitDead = 0x10;
// Records each new process holds besides its task record: credentials, signal and handler records.
constexpr long kProcessRecords = 3;

bool is_err(const void *p) { return reinterpret_cast<unsigned long>(p) >= static_cast<unsigned long>(-4095); }
long err_of(const void *p) { return static_cast<long>(reinterpret_cast<unsigned long>(p)); }

// PID 1's body in these tests: sleeps for good.
int sleep_forever(void *)
{
	for (;;) {
		*reinterpret_cast<volatile long *>(get_current()) = 2; // TASK_UNINTERRUPTIBLE
		schedule();
	}
}

// Ends the grace periods that the releases wait for, until nothing more is freed.
void settle()
{
	for (int i = 0; i < 4; i++) {
		pfx_run_until_idle();
		host_rcu_grace_period();
	}
}

struct Boot : ::testing::Test {
	task_struct *init = nullptr, *kthreadd = nullptr;

	void SetUp() override
	{
		pfx_boot();
		int init_pid = kernel_thread(sleep_forever, nullptr, kCloneFs);
		int kthreadd_pid = pfx_start_kthreadd();
		ASSERT_EQ(init_pid, 1);
		ASSERT_EQ(kthreadd_pid, 2);
		init = find_task_by_vpid(1);
		kthreadd = find_task_by_vpid(2);
		ASSERT_NE(init, nullptr);
		ASSERT_NE(kthreadd, nullptr);
		settle(); // what the boot gave back of the last test's state
	}
};

// Scenario of one kernel-thread creation, run in a kernel thread of its own.
struct Create {
	int (*fn)(void *);
	void *data;
	const char *name;
	task_struct *task;
};

void create_one(void *arg)
{
	Create *c = static_cast<Create *>(arg);
	c->task = kthread_create_on_node(c->fn, c->data, -1, "%s", c->name);
}

struct Thread {
	bool ran;
	int value;
	bool wait_for_stop;
};

int thread_fn(void *data)
{
	Thread *t = static_cast<Thread *>(data);
	t->ran = true;
	while (t->wait_for_stop && !kthread_should_stop()) {
		*reinterpret_cast<volatile long *>(get_current()) = 1; // TASK_INTERRUPTIBLE
		if (!kthread_should_stop())
			schedule();
		*reinterpret_cast<volatile long *>(get_current()) = 0;
	}
	return t->value;
}

} // namespace

// rest_init's order: process 1 first, kthreadd second; both children of the
// boot task, PID 1 the namespace's reaper; later threads are kthreadd's
// children with the next PIDs, named by the format (cut to 15 characters).
TEST_F(Boot, PidOrderAndFamily)
{
	EXPECT_EQ(pfx_parent(init), pfx_init_task());
	EXPECT_EQ(pfx_parent(kthreadd), pfx_init_task());
	EXPECT_EQ(pfx_reaper(), init);
	EXPECT_STREQ(pfx_comm(kthreadd), "kthreadd");
	EXPECT_EQ(kthreadd_task, kthreadd);

	Thread th{false, 0, true};
	Create c{thread_fn, &th, "worker-with-a-long-name", nullptr};
	ASSERT_TRUE(pfx_run(create_one, &c)); // the scenario thread is PID 3
	ASSERT_FALSE(is_err(c.task));
	EXPECT_EQ(pfx_pid(c.task), 4);
	EXPECT_EQ(find_task_by_vpid(4), c.task);
	EXPECT_EQ(pfx_parent(c.task), kthreadd);
	EXPECT_EQ(pfx_children(kthreadd), 1);
	EXPECT_STREQ(pfx_comm(c.task), "worker-with-a-l");
	EXPECT_EQ(std::strlen(pfx_comm(c.task)), 15u);
	EXPECT_EQ(pfx_nr_threads(), 4);
	EXPECT_FALSE(th.ran); // created stopped
}

// kthread_stop gives the thread's result: -EINTR without running the
// function if it was never woken; else what the function returned, whether
// it waited for the stop or returned at once (with a reference held). The
// task is released after its final switch and a grace period.
TEST_F(Boot, KthreadStopResults)
{
	struct Row {
		bool wake, wait_for_stop;
		int value, expect;
		bool ran;
	} rows[] = {
		{false, true, 5, -EINTR, false},
		{true, true, 7, 7, true},
		{true, false, 5, 5, true},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE("wake " + std::to_string(r.wake) + ", wait " + std::to_string(r.wait_for_stop));
		long blocks = host_kmalloc_live(), pages = host_pages_live();
		Thread th{false, r.value, r.wait_for_stop};
		Create c{thread_fn, &th, "stopme", nullptr};
		struct Stop {
			Create *c;
			bool wake;
			int result;
			bool ran() const { return static_cast<volatile Thread *>(static_cast<Thread *>(c->data))->ran; }
		} s{&c, r.wake, 0};
		auto scenario = [](void *arg) {
			Stop *s = static_cast<Stop *>(arg);
			create_one(s->c);
			if (is_err(s->c->task))
				return;
			pfx_get(s->c->task);
			if (s->wake) {
				wake_up_process(s->c->task);
				// Let it run first, so a function that returns at once has returned.
				for (int i = 0; i < 100000 && !s->ran(); i++)
					schedule();
			}
			s->result = kthread_stop(s->c->task);
		};
		ASSERT_TRUE(pfx_run(scenario, &s));
		ASSERT_FALSE(is_err(c.task));
		EXPECT_EQ(s.result, r.expect);
		EXPECT_EQ(th.ran, r.ran);
		EXPECT_EQ(pfx_exit_state(c.task), kExitDead);
		EXPECT_EQ(find_task_by_vpid(pfx_pid(c.task)), nullptr);
		pfx_put(c.task);
		settle();
		// Back to where it was, but for the scenario thread (record and stack, its
		// credentials, signal and handler records) and its PID.
		EXPECT_EQ(host_pages_live(), pages + 2);
		EXPECT_LE(host_kmalloc_live(), blocks + 2 + kProcessRecords);
	}
}

// A stop request that comes between the thread's own kthread_should_stop
// check and its sleep in wait_woken is not lost: wait_woken does not sleep.
TEST_F(Boot, WaitWokenSeesAStopBetweenCheckAndSleep)
{
	struct Stop {
		pfx_woken_waiter w;
		task_struct *task;
		int result;
	} s{{false, false}, nullptr, 0};
	auto scenario = [](void *arg) {
		Stop *s = static_cast<Stop *>(arg);
		s->task = kthread_create_on_node(pfx_woken_waiter_fn, &s->w, -1, "waiter");
		if (is_err(s->task))
			return;
		wake_up_process(s->task);
		while (!s->w.checked)
			schedule();
		s->w.stop_sent = true;
		s->result = kthread_stop(s->task);
	};
	ASSERT_TRUE(pfx_run(scenario, &s)) << "kthread_stop still waits";
	EXPECT_EQ(s.result, 3);
	settle();
}

// kthreadd and the threads it makes may run on every CPU, not only on the
// boot CPU whose mask the first tasks were forked with.
TEST_F(Boot, KernelThreadsMayRunOnEveryCpu)
{
	EXPECT_GT(pfx_nr_cpus_allowed(kthreadd), 1);
	Thread th{false, 0, true};
	Create c{thread_fn, &th, "anycpu", nullptr};
	auto scenario = [](void *arg) {
		Create *c = static_cast<Create *>(arg);
		create_one(c);
		if (is_err(c->task))
			return;
		pfx_get(c->task);
		kthread_stop(c->task);
	};
	ASSERT_TRUE(pfx_run(scenario, &c));
	ASSERT_FALSE(is_err(c.task));
	EXPECT_EQ(pfx_nr_cpus_allowed(c.task), pfx_nr_cpus_allowed(kthreadd));
	pfx_put(c.task);
	settle();
}

// Threads made by kernel_thread (process 1, kthreadd) carry no kernel-thread
// record: asked whether they should stop or park, they answer no.
TEST_F(Boot, ThreadsWithoutARecordAreNeverAskedToStopOrPark)
{
	struct Asked {
		volatile bool ran = false, stop = true, park = true;
	} a;
	auto asker = [](void *arg) -> int {
		Asked *a = static_cast<Asked *>(arg);
		a->stop = kthread_should_stop();
		a->park = kthread_should_park();
		a->ran = true;
		return sleep_forever(nullptr);
	};
	ASSERT_GT(kernel_thread(asker, &a, kCloneFs), 0);
	settle();
	ASSERT_TRUE(a.ran);
	EXPECT_FALSE(a.stop);
	EXPECT_FALSE(a.park);
}

// The child's pi_lock starts free even when another CPU holds the
// parent's at the moment of the copy (a wake-up of kthreadd, say).
TEST_F(Boot, ChildStartsWithAFreePiLock)
{
	struct Fork {
		std::atomic<bool> held{false}, forked{false};
		int pid = 0;
	} f;
	auto scenario = [](void *arg) {
		Fork *f = static_cast<Fork *>(arg);
		task_struct *self = get_current();
		std::thread other([f, self] {
			pfx_pi_lock(self);
			f->held = true;
			while (!f->forked)
				std::this_thread::yield();
			pfx_pi_unlock(self);
		});
		while (!f->held)
			std::this_thread::yield();
		f->pid = kernel_thread(sleep_forever, nullptr, kCloneFs);
		f->forked = true;
		other.join();
	};
	ASSERT_TRUE(pfx_run(scenario, &f));
	EXPECT_GT(f.pid, 0);
}

// Only a deadline parent is refused with -EAGAIN (there is no deadline
// class); real-time and normal parents fork.
TEST_F(Boot, ForkRefusesOnlyDeadlineParents)
{
	struct Row {
		int prio;
		int expect; // 0: a PID
	} rows[] = {{-1, -EAGAIN}, {0, 0}, {99, 0}, {100, 0}, {120, 0}};
	for (const Row &r : rows) {
		SCOPED_TRACE("prio " + std::to_string(r.prio));
		struct Fork {
			int prio, result;
		} f{r.prio, 0};
		auto scenario = [](void *arg) {
			Fork *f = static_cast<Fork *>(arg);
			int old = pfx_set_normal_prio(get_current(), f->prio);
			f->result = kernel_thread(sleep_forever, nullptr, kCloneFs);
			pfx_set_normal_prio(get_current(), old);
		};
		ASSERT_TRUE(pfx_run(scenario, &f));
		if (r.expect)
			EXPECT_EQ(f.result, r.expect);
		else
			EXPECT_GT(f.result, 0);
		settle();
	}
}

// Every allocation of a kernel-thread creation is made to fail in turn:
// the requester gets -ENOMEM, no half-made thread stays visible or counted,
// and after the releases everything allocated is back. The run ends with
// the first creation that needed no failing allocation.
TEST_F(Boot, CreationFailuresUnwind)
{
	bool succeeded = false;
	for (int skip = 0; skip < 32 && !succeeded; skip++) {
		SCOPED_TRACE("allocation " + std::to_string(skip) + " fails");
		Thread th{false, 0, true};
		Create c{thread_fn, &th, "faulty", nullptr};
		struct Fail {
			Create *c;
			int skip;
			long blocks, pages;
			int threads;
			int stopped;
		} f{&c, skip, 0, 0, 0, 0};
		auto scenario = [](void *arg) {
			Fail *f = static_cast<Fail *>(arg);
			f->blocks = host_kmalloc_live();
			f->pages = host_pages_live();
			f->threads = pfx_nr_threads();
			host_kmalloc_fail(f->skip, 1);
			create_one(f->c);
			host_kmalloc_fail(0, 0);
			if (!is_err(f->c->task))
				f->stopped = kthread_stop(f->c->task);
		};
		ASSERT_TRUE(pfx_run(scenario, &f));
		if (!is_err(c.task)) {
			succeeded = true;
			EXPECT_EQ(f.stopped, -EINTR);
		} else {
			EXPECT_EQ(err_of(c.task), -ENOMEM);
		}
		settle();
		EXPECT_EQ(pfx_nr_threads(), f.threads);
		EXPECT_EQ(pfx_children(kthreadd), 0);
		EXPECT_EQ(host_kmalloc_live(), f.blocks);
		EXPECT_EQ(host_pages_live(), f.pages);
	}
	EXPECT_TRUE(succeeded);
}

// A stack that cannot be had and a full thread count are refused with
// their errors before a PID is taken: the next thread gets the next number.
TEST_F(Boot, RefusedCreations)
{
	struct Row {
		const char *what;
		bool stack_fails, at_limit;
		long expect;
	} rows[] = {
		{"no stack", true, false, -ENOMEM},
		{"thread limit", false, true, -EAGAIN},
	};
	struct Refuse {
		const Row *row;
		long result;
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		int saved = pfx_max_threads();
		Refuse f{&r, 0};
		auto scenario = [](void *arg) {
			Refuse *f = static_cast<Refuse *>(arg);
			if (f->row->stack_fails)
				host_pages_fail_next(1);
			if (f->row->at_limit)
				pfx_set_max_threads(pfx_nr_threads());
			Create c{thread_fn, nullptr, "refused", nullptr};
			create_one(&c);
			f->result = err_of(c.task);
		};
		ASSERT_TRUE(pfx_run(scenario, &f)); // scenario threads are PIDs 3 and 4
		pfx_set_max_threads(saved);
		host_pages_fail_next(0);
		EXPECT_EQ(f.result, r.expect);
	}
	Thread th{false, 0, true};
	Create c{thread_fn, &th, "after", nullptr};
	ASSERT_TRUE(pfx_run(create_one, &c)); // PID 5
	ASSERT_FALSE(is_err(c.task));
	EXPECT_EQ(pfx_pid(c.task), 6);
}

// Numbers: 1 first in a fresh namespace, then in order; after the cursor
// passed RESERVED_PIDS a wrap goes back to 300, never below; with every
// number from 300 up in use the allocation fails with -EAGAIN; freed
// numbers are not reused before the cursor comes round; once the last
// PID is freed the namespace accepts none.
TEST(Pids, NumberingRules)
{
	pfx_boot();
	int saved_max = pid_max;
	pid *a = alloc_pid(pfx_ns());
	pid *b = alloc_pid(pfx_ns());
	ASSERT_FALSE(is_err(a));
	ASSERT_FALSE(is_err(b));
	EXPECT_EQ(pfx_pid_number(a), 1);
	EXPECT_EQ(pfx_pid_number(b), 2);
	free_pid(b); // a stays: the last PID going would close the namespace
	host_rcu_grace_period();

	pid_max = 304;
	pfx_set_pid_cursor(302);
	pid *got[4];
	for (int i = 0; i < 4; i++) {
		got[i] = alloc_pid(pfx_ns());
		ASSERT_FALSE(is_err(got[i])) << "allocation " << i << ": " << err_of(got[i]);
	}
	EXPECT_EQ(pfx_pid_number(got[0]), 302);
	EXPECT_EQ(pfx_pid_number(got[1]), 303);
	EXPECT_EQ(pfx_pid_number(got[2]), 300);
	EXPECT_EQ(pfx_pid_number(got[3]), 301);
	pid *full = alloc_pid(pfx_ns());
	ASSERT_TRUE(is_err(full));
	EXPECT_EQ(err_of(full), -EAGAIN);
	for (pid *p : got)
		free_pid(p);
	host_rcu_grace_period();
	pid *c = alloc_pid(pfx_ns());
	ASSERT_FALSE(is_err(c));
	EXPECT_EQ(pfx_pid_number(c), 302); // cyclic: on from where the cursor stopped
	free_pid(c);

	// The last PID going closes the namespace: later allocations fail with -ENOMEM.
	free_pid(a);
	host_rcu_grace_period();
	pid *late = alloc_pid(pfx_ns());
	ASSERT_TRUE(is_err(late));
	EXPECT_EQ(err_of(late), -ENOMEM);
	host_rcu_grace_period();
	pid_max = saved_max;
}
