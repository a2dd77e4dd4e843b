// Read-copy update in host tests: callbacks queue up until the test ends a
// grace period explicitly, so a test can check what readers could still see
// before the memory is given back.
#include <vector>

struct callback_head {
	callback_head *next;
	void (*func)(callback_head *head);
};

static std::vector<callback_head *> pending;

extern "C" void call_rcu(callback_head *head, void (*func)(callback_head *))
{
	head->func = func;
	pending.push_back(head);
}

extern "C" void call_rcu_sched(callback_head *head, void (*func)(callback_head *))
{
	call_rcu(head, func);
}

// Callbacks queued and not yet run.
extern "C" long host_rcu_pending() { return (long)pending.size(); }

// End a grace period: run every callback queued before it, in order.
// Callbacks queued by those callbacks wait for the next one.
extern "C" void host_rcu_grace_period()
{
	std::vector<callback_head *> run;
	run.swap(pending);
	for (callback_head *head : run)
		head->func(head);
}
