// SPDX-License-Identifier: GPL-2.0
/*
 * klists: reference-counted list members. Every list change and iterator
 * step runs under the klist's lock (iterator steps with interrupts
 * masked); get/put callbacks run after it is dropped. A released node
 * wakes the tasks waiting for it in klist_remove.
 */
#include <norva/klist.h>
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/sched.h>

/* A task's run state is the first word of its task_struct. */
struct task_state_word {
	volatile long state;
};

static void set_own_state(long state)
{
	smp_store_mb(((struct task_state_word *)get_current())->state, state);
}

#define KNODE_DEAD 1UL
#define KNODE_KLIST_MASK ~KNODE_DEAD

static struct klist *knode_klist(struct klist_node *knode)
{
	return (struct klist *)((unsigned long)knode->n_klist & KNODE_KLIST_MASK);
}

static bool knode_dead(struct klist_node *knode)
{
	return (unsigned long)knode->n_klist & KNODE_DEAD;
}

static void knode_set_klist(struct klist_node *knode, struct klist *klist)
{
	knode->n_klist = klist;
	/* An owner pointer never carries the dead bit. */
	WARN_ON(knode_dead(knode));
}

static void knode_kill(struct klist_node *knode)
{
	/* Killing twice is a caller's bug. */
	WARN_ON(knode_dead(knode));
	knode->n_klist = (void *)((unsigned long)knode->n_klist | KNODE_DEAD);
}

extern "C" void klist_init(struct klist *k, void (*get)(struct klist_node *),
			   void (*put)(struct klist_node *))
{
	INIT_LIST_HEAD(&k->k_list);
	spin_lock_init(&k->k_lock);
	k->get = get;
	k->put = put;
}
EXPORT_SYMBOL_GPL(klist_init);

static void klist_node_init(struct klist *k, struct klist_node *n)
{
	INIT_LIST_HEAD(&n->n_node);
	kref_init(&n->n_ref);
	knode_set_klist(n, k);
	if (k->get)
		k->get(n);
}

extern "C" void klist_add_head(struct klist_node *n, struct klist *k)
{
	klist_node_init(k, n);
	spin_lock(&k->k_lock);
	list_add(&n->n_node, &k->k_list);
	spin_unlock(&k->k_lock);
}
EXPORT_SYMBOL_GPL(klist_add_head);

extern "C" void klist_add_tail(struct klist_node *n, struct klist *k)
{
	klist_node_init(k, n);
	spin_lock(&k->k_lock);
	list_add_tail(&n->n_node, &k->k_list);
	spin_unlock(&k->k_lock);
}
EXPORT_SYMBOL_GPL(klist_add_tail);

extern "C" void klist_add_behind(struct klist_node *n, struct klist_node *pos)
{
	struct klist *k = knode_klist(pos);

	klist_node_init(k, n);
	spin_lock(&k->k_lock);
	list_add(&n->n_node, &pos->n_node);
	spin_unlock(&k->k_lock);
}
EXPORT_SYMBOL_GPL(klist_add_behind);

extern "C" void klist_add_before(struct klist_node *n, struct klist_node *pos)
{
	struct klist *k = knode_klist(pos);

	klist_node_init(k, n);
	spin_lock(&k->k_lock);
	list_add_tail(&n->n_node, &pos->n_node);
	spin_unlock(&k->k_lock);
}
EXPORT_SYMBOL_GPL(klist_add_before);

/* One task sleeping in klist_remove until node is released. */
struct klist_waiter {
	struct list_head list;
	struct klist_node *node;
	struct task_struct *process;
	int woken;
};

static DEFINE_SPINLOCK(klist_remove_lock);
static LIST_HEAD(klist_remove_waiters);

/* The last reference went: runs under the klist's lock. */
static void klist_release(struct kref *kref)
{
	struct klist_waiter *waiter, *tmp;
	struct klist_node *n = container_of(kref, struct klist_node, n_ref);

	WARN_ON(!knode_dead(n));
	list_del(&n->n_node);
	spin_lock(&klist_remove_lock);
	list_for_each_entry_safe(waiter, tmp, &klist_remove_waiters, list) {
		if (waiter->node != n)
			continue;
		list_del(&waiter->list);
		waiter->woken = 1;
		smp_mb();
		wake_up_process(waiter->process);
	}
	spin_unlock(&klist_remove_lock);
	knode_set_klist(n, NULL);
}

static int klist_dec_and_del(struct klist_node *n)
{
	return kref_put(&n->n_ref, klist_release);
}

static void klist_put(struct klist_node *n, bool kill)
{
	struct klist *k = knode_klist(n);
	void (*put)(struct klist_node *) = k->put;

	spin_lock(&k->k_lock);
	if (kill)
		knode_kill(n);
	if (!klist_dec_and_del(n))
		put = NULL;
	spin_unlock(&k->k_lock);
	if (put)
		put(n);
}

extern "C" void klist_del(struct klist_node *n)
{
	klist_put(n, true);
}
EXPORT_SYMBOL_GPL(klist_del);

extern "C" void klist_remove(struct klist_node *n)
{
	struct klist_waiter waiter;

	waiter.node = n;
	waiter.process = get_current();
	waiter.woken = 0;
	spin_lock(&klist_remove_lock);
	list_add(&waiter.list, &klist_remove_waiters);
	spin_unlock(&klist_remove_lock);

	klist_del(n);

	for (;;) {
		set_own_state(TASK_UNINTERRUPTIBLE);
		if (READ_ONCE(waiter.woken))
			break;
		schedule();
	}
	set_own_state(TASK_RUNNING);
}
EXPORT_SYMBOL_GPL(klist_remove);

extern "C" int klist_node_attached(struct klist_node *n)
{
	return n->n_klist != NULL;
}
EXPORT_SYMBOL_GPL(klist_node_attached);

extern "C" void klist_iter_init_node(struct klist *k, struct klist_iter *i, struct klist_node *n)
{
	i->i_klist = k;
	i->i_cur = NULL;
	if (n && kref_get_unless_zero(&n->n_ref))
		i->i_cur = n;
}
EXPORT_SYMBOL_GPL(klist_iter_init_node);

extern "C" void klist_iter_init(struct klist *k, struct klist_iter *i)
{
	klist_iter_init_node(k, i, NULL);
}
EXPORT_SYMBOL_GPL(klist_iter_init);

extern "C" void klist_iter_exit(struct klist_iter *i)
{
	if (i->i_cur) {
		klist_put(i->i_cur, false);
		i->i_cur = NULL;
	}
}
EXPORT_SYMBOL_GPL(klist_iter_exit);

static struct klist_node *to_klist_node(struct list_head *n)
{
	return container_of(n, struct klist_node, n_node);
}

/* One step of an iterator: forward reads n_node.next, backward .prev. */
template <bool forward> static struct klist_node *klist_step(struct klist_iter *i)
{
	void (*put)(struct klist_node *) = i->i_klist->put;
	struct klist_node *last = i->i_cur;
	struct list_head *head = &i->i_klist->k_list;
	struct list_head *pos;
	unsigned long flags;

	spin_lock_irqsave(&i->i_klist->k_lock, flags);

	if (last) {
		/* Read the neighbour first: dropping last may unlink it. */
		pos = forward ? last->n_node.next : last->n_node.prev;
		if (!klist_dec_and_del(last))
			put = NULL;
	} else {
		pos = forward ? head->next : head->prev;
	}

	i->i_cur = NULL;
	while (pos != head) {
		struct klist_node *node = to_klist_node(pos);
		if (likely(!knode_dead(node))) {
			kref_get(&node->n_ref);
			i->i_cur = node;
			break;
		}
		pos = forward ? pos->next : pos->prev;
	}

	spin_unlock_irqrestore(&i->i_klist->k_lock, flags);

	if (put && last)
		put(last);
	return i->i_cur;
}

extern "C" struct klist_node *klist_next(struct klist_iter *i)
{
	return klist_step<true>(i);
}
EXPORT_SYMBOL_GPL(klist_next);

extern "C" struct klist_node *klist_prev(struct klist_iter *i)
{
	return klist_step<false>(i);
}
EXPORT_SYMBOL_GPL(klist_prev);
