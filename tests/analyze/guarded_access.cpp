// SPDX-License-Identifier: GPL-2.0
/*
 * Fixture of the analysis build (scripts/check-analysis.sh). Compiled as it
 * is, every access holds its lock, through a guard or by hand, and must pass.
 * Compiled with -DUNLOCKED=N, case N touches guarded data without its lock
 * (or with the wrong side of it) and must be reported: an analysis that lets
 * one of them through checks nothing.
 */
#include <norva/guard.h>
#include <norva/mutex.h>
#include <norva/spinlock.h>

struct counter {
	spinlock_t lock;
	raw_spinlock_t raw;
	rwlock_t rw;
	struct mutex m;
	int value __guarded_by(lock);
	int raw_value __guarded_by(raw);
	int shared __guarded_by(rw);
	int slow __guarded_by(m);
};

static void bump_locked(struct counter *c) __requires(c->lock)
{
	c->value++;
}

int locked_reads(struct counter *c)
{
	int sum = 0;

	{
		nv::guard<spinlock_t> g(&c->lock);
		sum += c->value;
		bump_locked(c);
	}
	{
		nv::guard<spinlock_t, nv::irqsave> g(&c->lock);
		sum += c->value;
	}
	{
		nv::guard<spinlock_t, nv::irq> g(&c->lock);
		sum += c->value;
	}
	{
		nv::guard<spinlock_t, nv::bh> g(&c->lock);
		sum += c->value;
	}
	{
		nv::guard<raw_spinlock_t, nv::irqsave> g(&c->raw);
		c->raw_value = sum;
	}
	{
		nv::read_guard<rwlock_t, nv::irqsave> g(&c->rw);
		sum += c->shared;
	}
	{
		nv::guard<rwlock_t, nv::irq> g(&c->rw);
		c->shared = sum;
	}
	{
		nv::guard<struct mutex> g(&c->m);
		c->slow = sum;
	}
	{
		nv::guard<spinlock_t> g(&c->lock);
		sum += c->value;
		g.unlock();
	}
	spin_lock(&c->lock);
	sum += c->value;
	spin_unlock(&c->lock);
	return sum;
}

#ifdef UNLOCKED
int unlocked_read(struct counter *c)
{
#if UNLOCKED == 1 /* a read with no lock at all */
	return c->value;
#elif UNLOCKED == 2 /* a read after the guard's scope ended */
	{
		nv::guard<spinlock_t, nv::irqsave> g(&c->lock);
	}
	return c->value;
#elif UNLOCKED == 3 /* a read under a different lock */
	nv::guard<raw_spinlock_t> g(&c->raw);
	return c->value;
#elif UNLOCKED == 4 /* a write under the read side */
	nv::read_guard<rwlock_t> g(&c->rw);
	c->shared = 1;
	return 0;
#elif UNLOCKED == 5 /* a read after the guard was unlocked early */
	nv::guard<spinlock_t> g(&c->lock);
	g.unlock();
	return c->value;
#elif UNLOCKED == 6 /* a call that needs the lock, without it */
	bump_locked(c);
	return 0;
#elif UNLOCKED == 7 /* a mutex-guarded write without the mutex */
	c->slow = 1;
	return 0;
#endif
}
#endif
