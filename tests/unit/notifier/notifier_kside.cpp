// Kernel-side fixture of the notifier tests: chains of each kind and
// blocks that record their calls, driven through small C entry points.
#include <norva/kernel.h>
#include <norva/notifier.h>

static char calls[64];
static int ncalls;

/* Each block records its letter and returns the result kept in its priority's slot. */
struct rec_block {
	struct notifier_block nb;
	char name;
	int result;
};

static int rec_call(struct notifier_block *nb, unsigned long val, void *v)
{
	struct rec_block *b = container_of(nb, struct rec_block, nb);

	if (ncalls < (int)sizeof(calls) - 1)
		calls[ncalls++] = b->name;
	calls[ncalls] = '\0';
	return b->result;
}

static struct rec_block blocks[4] = {
	{{rec_call, nullptr, 0}, 'a', NOTIFY_OK},
	{{rec_call, nullptr, 10}, 'b', NOTIFY_OK},
	{{rec_call, nullptr, 0}, 'c', NOTIFY_OK},
	{{rec_call, nullptr, 10}, 'd', NOTIFY_OK},
};

static RAW_NOTIFIER_HEAD(raw_chain);
static ATOMIC_NOTIFIER_HEAD(atomic_chain);
static BLOCKING_NOTIFIER_HEAD(blocking_chain);
static struct srcu_notifier_head srcu_chain;

extern "C" {

/* Kinds: 0 raw, 1 atomic, 2 blocking, 3 SRCU. */
void nt_reset(void)
{
	raw_chain.head = nullptr;
	atomic_chain.head = nullptr;
	blocking_chain.head = nullptr;
	srcu_init_notifier_head(&srcu_chain);
	for (auto &b : blocks)
		b.result = NOTIFY_OK;
	ncalls = 0;
	calls[0] = '\0';
}

int nt_register(int kind, int block)
{
	struct notifier_block *nb = &blocks[block].nb;

	switch (kind) {
	case 0:
		return raw_notifier_chain_register(&raw_chain, nb);
	case 1:
		return atomic_notifier_chain_register(&atomic_chain, nb);
	case 2:
		return blocking_notifier_chain_register(&blocking_chain, nb);
	default:
		return srcu_notifier_chain_register(&srcu_chain, nb);
	}
}

int nt_cond_register(int block)
{
	return blocking_notifier_chain_cond_register(&blocking_chain, &blocks[block].nb);
}

int nt_unregister(int kind, int block)
{
	struct notifier_block *nb = &blocks[block].nb;

	switch (kind) {
	case 0:
		return raw_notifier_chain_unregister(&raw_chain, nb);
	case 1:
		return atomic_notifier_chain_unregister(&atomic_chain, nb);
	case 2:
		return blocking_notifier_chain_unregister(&blocking_chain, nb);
	default:
		return srcu_notifier_chain_unregister(&srcu_chain, nb);
	}
}

void nt_set_result(int block, int result)
{
	blocks[block].result = result;
}

/* Calls the chain; the letters of the blocks called go to *order. */
int nt_call(int kind, int nr_to_call, int *nr_calls, const char **order)
{
	int ret;

	ncalls = 0;
	calls[0] = '\0';
	switch (kind) {
	case 0:
		ret = __raw_notifier_call_chain(&raw_chain, 0, nullptr, nr_to_call, nr_calls);
		break;
	case 1:
		ret = __atomic_notifier_call_chain(&atomic_chain, 0, nullptr, nr_to_call, nr_calls);
		break;
	case 2:
		ret = __blocking_notifier_call_chain(&blocking_chain, 0, nullptr, nr_to_call, nr_calls);
		break;
	default:
		ret = __srcu_notifier_call_chain(&srcu_chain, 0, nullptr, nr_to_call, nr_calls);
		break;
	}
	*order = calls;
	return ret;
}

} /* extern "C" */

/* ---- the one task, which never waits ---- */
#include <norva/bug.h>
#include <norva/sched.h>
#include <norva/sched/task.h>

extern "C" {
struct task_struct *get_current(void) { return &init_task; }
/* Nothing is contended or waited for in these tests. */
void schedule(void) { BUG(); }
int wake_up_process(struct task_struct *tsk)
{
	BUG_ON(tsk != &init_task);
	return 0;
}
}

/* Removal from an SRCU chain finds no readers here: its wait never sleeps. */
extern "C" long schedule_timeout_uninterruptible(long timeout)
{
	BUG();
	return 0;
}
