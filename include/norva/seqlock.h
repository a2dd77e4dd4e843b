/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Sequence counts and sequence locks: readers never block; they note the
 * count before reading and read again when a writer was active (odd count)
 * or the count moved meanwhile. Writers of a seqlock_t serialise on its
 * spin lock; writers of a bare seqcount_t need their own serialisation.
 */
#ifndef _NORVA_SEQLOCK_H
#define _NORVA_SEQLOCK_H

#include <norva/compiler.h>
#include <norva/spinlock.h>
#include <asm/barrier.h>

typedef struct seqcount {
	unsigned int sequence;
} seqcount_t;

#define SEQCNT_ZERO(name) { 0 }

static inline void seqcount_init(seqcount_t *s) { s->sequence = 0; }

/* Waits out an active writer and returns the even count to check against. */
static inline unsigned int read_seqcount_begin(const seqcount_t *s)
{
	unsigned int ret;

	while ((ret = READ_ONCE(s->sequence)) & 1)
		cpu_relax();
	smp_rmb();
	return ret;
}

static inline int read_seqcount_retry(const seqcount_t *s, unsigned int start)
{
	smp_rmb();
	return READ_ONCE(s->sequence) != start;
}

static inline void raw_write_seqcount_begin(seqcount_t *s)
{
	WRITE_ONCE(s->sequence, s->sequence + 1);
	smp_wmb();
}

static inline void raw_write_seqcount_end(seqcount_t *s)
{
	smp_wmb();
	WRITE_ONCE(s->sequence, s->sequence + 1);
}

#define write_seqcount_begin(s) raw_write_seqcount_begin(s)
#define write_seqcount_end(s) raw_write_seqcount_end(s)

typedef struct {
	seqcount_t seqcount;
	spinlock_t lock;
} seqlock_t;

#define __SEQLOCK_UNLOCKED(name) { SEQCNT_ZERO(name), __SPIN_LOCK_UNLOCKED(name) }
#define DEFINE_SEQLOCK(name) seqlock_t name = __SEQLOCK_UNLOCKED(name)

static inline void seqlock_init(seqlock_t *sl)
{
	seqcount_init(&sl->seqcount);
	spin_lock_init(&sl->lock);
}

static inline unsigned int read_seqbegin(const seqlock_t *sl) { return read_seqcount_begin(&sl->seqcount); }
static inline int read_seqretry(const seqlock_t *sl, unsigned int start)
{
	return read_seqcount_retry(&sl->seqcount, start);
}

static inline void write_seqlock(seqlock_t *sl) __acquire_cap(&sl->lock) __no_thread_safety_analysis /* the sequence count changes with the lock */
{
	spin_lock(&sl->lock);
	raw_write_seqcount_begin(&sl->seqcount);
}

static inline void write_sequnlock(seqlock_t *sl) __release_cap(&sl->lock) __no_thread_safety_analysis /* the sequence count changes with the lock */
{
	raw_write_seqcount_end(&sl->seqcount);
	spin_unlock(&sl->lock);
}

static inline unsigned long __write_seqlock_irqsave(seqlock_t *sl) __no_thread_safety_analysis /* returns with the lock held */
{
	unsigned long flags = __spin_lock_irqsave(&sl->lock);
	raw_write_seqcount_begin(&sl->seqcount);
	return flags;
}

#define write_seqlock_irqsave(sl, flags)                \
	do {                                            \
		(flags) = __write_seqlock_irqsave(sl);  \
	} while (0)

static inline void write_sequnlock_irqrestore(seqlock_t *sl, unsigned long flags)
	__no_thread_safety_analysis /* drops the lock of __write_seqlock_irqsave */
{
	raw_write_seqcount_end(&sl->seqcount);
	spin_unlock_irqrestore(&sl->lock, flags);
}

#endif /* _NORVA_SEQLOCK_H */
