// Read-copy update in host tests: callbacks queue up until the test ends a
// grace period explicitly, so a test can check what readers could still see
// before the memory is given back.
//
// The queue is linked through the heads themselves, as the kernel's is, and
// has no destructor: memory still waiting for a grace period when the
// process ends stays reachable from it, so the leak checker does not report
// it as lost.

struct callback_head {
	callback_head *next;
	void (*func)(callback_head *head);
};

static callback_head *pending;
static callback_head **pending_tail = &pending;
static long pending_count;

// Called as each callback is queued, so a test can check what readers
// could still reach at that moment.
extern "C" void (*host_rcu_on_queue)(void) = nullptr;

extern "C" void call_rcu(callback_head *head, void (*func)(callback_head *))
{
	if (host_rcu_on_queue)
		host_rcu_on_queue();
	head->func = func;
	head->next = nullptr;
	*pending_tail = head;
	pending_tail = &head->next;
	pending_count++;
}

extern "C" __attribute__((weak)) void call_rcu_sched(callback_head *head, void (*func)(callback_head *))
{
	call_rcu(head, func);
}

extern "C" __attribute__((weak)) void call_rcu_bh(callback_head *head, void (*func)(callback_head *))
{
	call_rcu(head, func);
}

// Callbacks queued and not yet run.
extern "C" long host_rcu_pending() { return pending_count; }

// End a grace period: run every callback queued before it, in order.
// Callbacks queued by those callbacks wait for the next one.
extern "C" void host_rcu_grace_period()
{
	callback_head *run = pending;

	pending = nullptr;
	pending_tail = &pending;
	pending_count = 0;
	while (run) {
		callback_head *next = run->next;

		run->func(run);
		run = next;
	}
}

// The callers' wait for a grace period ends one.
extern "C" __attribute__((weak)) void synchronize_sched()
{
	host_rcu_grace_period();
}
