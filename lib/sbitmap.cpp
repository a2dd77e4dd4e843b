// SPDX-License-Identifier: GPL-2.0
/*
 * Scalable bitmaps and their queues. A bit is taken with an acquiring
 * test-and-set and freed with a releasing clear; waiters sleep on 8 wait
 * queues, and every wake_batch frees on the current queue wake a batch of
 * them and move on to the next queue.
 */
#include <asm/barrier.h>
#include <asm/bitops.h>
#include <norva/bitops.h>
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/find.h>
#include <norva/kernel.h>
#include <norva/percpu.h>
#include <norva/random.h>
#include <norva/sbitmap.h>
#include <norva/sched.h>
#include <norva/seq_file.h>
#include <norva/slab.h>

#define SB_BITS_PER_WORD (8 * sizeof(unsigned long))

static unsigned int sb_word_depth(unsigned int depth, unsigned int bits_per_word,
				  unsigned int index)
{
	unsigned int left = depth - index * bits_per_word;
	return left < bits_per_word ? left : bits_per_word;
}

extern "C" int sbitmap_init_node(struct sbitmap *sb, unsigned int depth, int shift, gfp_t flags,
				 int node)
{
	unsigned int bits_per_word;

	if (shift < 0) {
		shift = 5; /* log2 of 32 bits */
		/* Spread a small map over at least four words. */
		if (depth >= 4) {
			while ((4U << shift) > depth)
				shift--;
		}
	}
	bits_per_word = 1U << shift;
	if (bits_per_word > SB_BITS_PER_WORD)
		return -EINVAL;

	sb->shift = shift;
	sb->depth = depth;
	sb->map_nr = DIV_ROUND_UP(sb->depth, bits_per_word);
	if (depth == 0) {
		sb->map = nullptr;
		return 0;
	}
	sb->map = (struct sbitmap_word *)kcalloc(sb->map_nr, sizeof(*sb->map), flags);
	if (!sb->map)
		return -ENOMEM;
	for (unsigned int i = 0; i < sb->map_nr; i++)
		sb->map[i].depth = sb_word_depth(depth, bits_per_word, i);
	return 0;
}
EXPORT_SYMBOL_GPL(sbitmap_init_node);

extern "C" void sbitmap_resize(struct sbitmap *sb, unsigned int depth)
{
	unsigned int bits_per_word = 1U << sb->shift;

	sb->depth = depth;
	sb->map_nr = DIV_ROUND_UP(sb->depth, bits_per_word);
	for (unsigned int i = 0; i < sb->map_nr; i++)
		sb->map[i].depth = sb_word_depth(depth, bits_per_word, i);
}
EXPORT_SYMBOL_GPL(sbitmap_resize);

/* A clear bit of one word taken from hint on (wrapping once if allowed), or -1. */
static int __sbitmap_get_word(unsigned long *word, unsigned long depth, unsigned int hint,
			      bool wrap)
{
	unsigned int orig_hint = hint;
	int nr;

	for (;;) {
		nr = find_next_zero_bit(word, depth, hint);
		if (unlikely((unsigned long)nr >= depth)) {
			/* A search that began past bit 0 may retry from the start once. */
			if (orig_hint && hint && wrap) {
				hint = orig_hint = 0;
				continue;
			}
			return -1;
		}
		/* A plain read first: skip the atomic when the bit is already taken. */
		if (!(READ_ONCE(*word) & (1UL << nr)) && !test_and_set_bit_lock(nr, word))
			break;
		hint = nr + 1;
		if (hint >= depth - 1)
			hint = 0;
	}
	return nr;
}

/* The search over words from hint; depth_of(word) limits each word. */
template <class Depth>
static int sbitmap_search(struct sbitmap *sb, unsigned int alloc_hint, bool wrap, Depth depth_of)
{
	unsigned int index = alloc_hint >> sb->shift;
	int nr = -1;

	alloc_hint &= (1U << sb->shift) - 1;
	for (unsigned int i = 0; i < sb->map_nr; i++) {
		nr = __sbitmap_get_word(&sb->map[index].word, depth_of(&sb->map[index]), alloc_hint,
					wrap);
		if (nr != -1) {
			nr += index << sb->shift;
			break;
		}
		/* Next word, from its first bit. */
		alloc_hint = 0;
		if (++index >= sb->map_nr)
			index = 0;
	}
	return nr;
}

extern "C" int sbitmap_get(struct sbitmap *sb, unsigned int alloc_hint, bool round_robin)
{
	return sbitmap_search(sb, alloc_hint, !round_robin,
			      [](const struct sbitmap_word *w) { return w->depth; });
}
EXPORT_SYMBOL_GPL(sbitmap_get);

extern "C" int sbitmap_get_shallow(struct sbitmap *sb, unsigned int alloc_hint,
				   unsigned long shallow_depth)
{
	return sbitmap_search(sb, alloc_hint, true, [&](const struct sbitmap_word *w) {
		return min_t(unsigned long, w->depth, shallow_depth);
	});
}
EXPORT_SYMBOL_GPL(sbitmap_get_shallow);

extern "C" bool sbitmap_any_bit_set(const struct sbitmap *sb)
{
	for (unsigned int i = 0; i < sb->map_nr; i++)
		if (sb->map[i].word)
			return true;
	return false;
}
EXPORT_SYMBOL_GPL(sbitmap_any_bit_set);

extern "C" bool sbitmap_any_bit_clear(const struct sbitmap *sb)
{
	for (unsigned int i = 0; i < sb->map_nr; i++) {
		const struct sbitmap_word *w = &sb->map[i];
		unsigned long full = w->depth >= SB_BITS_PER_WORD ? ~0UL : (1UL << w->depth) - 1;
		if ((w->word & full) != full)
			return true;
	}
	return false;
}
EXPORT_SYMBOL_GPL(sbitmap_any_bit_clear);

extern "C" unsigned int sbitmap_weight(const struct sbitmap *sb)
{
	unsigned int weight = 0;

	for (unsigned int i = 0; i < sb->map_nr; i++) {
		const struct sbitmap_word *w = &sb->map[i];
		unsigned long mask = w->depth >= SB_BITS_PER_WORD ? ~0UL : (1UL << w->depth) - 1;
		weight += hweight_long(w->word & mask);
	}
	return weight;
}
EXPORT_SYMBOL_GPL(sbitmap_weight);

static unsigned int sbq_calc_wake_batch(struct sbitmap_queue *sbq, unsigned int depth)
{
	unsigned int bits_per_word = 1U << sbq->sb.shift;
	unsigned int shallow_depth = min_t(unsigned int, bits_per_word, sbq->min_shallow_depth);
	unsigned int depth_rest = depth & (bits_per_word - 1);
	/* The bits shallow allocations can use, spread over the wait queues. */
	unsigned int usable =
		(depth >> sbq->sb.shift) * shallow_depth + min_t(unsigned int, depth_rest, shallow_depth);
	unsigned int wake_batch = usable / SBQ_WAIT_QUEUES;

	return clamp_t(unsigned int, wake_batch, 1, SBQ_WAKE_BATCH);
}

extern "C" int sbitmap_queue_init_node(struct sbitmap_queue *sbq, unsigned int depth, int shift,
				       bool round_robin, gfp_t flags, int node)
{
	int ret = sbitmap_init_node(&sbq->sb, depth, shift, flags, node);
	if (ret)
		return ret;

	sbq->alloc_hint = alloc_percpu_gfp(unsigned int, flags);
	if (!sbq->alloc_hint) {
		sbitmap_free(&sbq->sb);
		return -ENOMEM;
	}
	if (depth && !round_robin) {
		int cpu;
		for_each_possible_cpu(cpu)
			*per_cpu_ptr(sbq->alloc_hint, cpu) = prandom_u32() % depth;
	}

	sbq->min_shallow_depth = 0xFFFFFFFFu;
	sbq->wake_batch = sbq_calc_wake_batch(sbq, depth);
	atomic_set(&sbq->wake_index, 0);

	sbq->ws = (struct sbq_wait_state *)kcalloc(SBQ_WAIT_QUEUES, sizeof(*sbq->ws), flags);
	if (!sbq->ws) {
		free_percpu(sbq->alloc_hint);
		sbitmap_free(&sbq->sb);
		return -ENOMEM;
	}
	for (int i = 0; i < SBQ_WAIT_QUEUES; i++) {
		__init_waitqueue_head(&sbq->ws[i].wait, "&sbq->ws[i].wait", nullptr);
		atomic_set(&sbq->ws[i].wait_cnt, sbq->wake_batch);
	}
	sbq->round_robin = round_robin;
	return 0;
}
EXPORT_SYMBOL_GPL(sbitmap_queue_init_node);

static void sbitmap_queue_update_wake_batch(struct sbitmap_queue *sbq, unsigned int depth)
{
	unsigned int wake_batch = sbq_calc_wake_batch(sbq, depth);

	if (sbq->wake_batch != wake_batch) {
		WRITE_ONCE(sbq->wake_batch, wake_batch);
		/*
		 * Pairs with the barrier in __sbq_wake_up: a waker that sees
		 * the count of 1 below also sees the new batch.
		 */
		smp_mb();
		for (int i = 0; i < SBQ_WAIT_QUEUES; i++)
			atomic_set(&sbq->ws[i].wait_cnt, 1);
	}
}

extern "C" void sbitmap_queue_resize(struct sbitmap_queue *sbq, unsigned int depth)
{
	sbitmap_queue_update_wake_batch(sbq, depth);
	sbitmap_resize(&sbq->sb, depth);
}
EXPORT_SYMBOL_GPL(sbitmap_queue_resize);

extern "C" void sbitmap_queue_min_shallow_depth(struct sbitmap_queue *sbq,
						unsigned int min_shallow_depth)
{
	sbq->min_shallow_depth = min_shallow_depth;
	sbitmap_queue_update_wake_batch(sbq, sbq->sb.depth);
}
EXPORT_SYMBOL_GPL(sbitmap_queue_min_shallow_depth);

/* The allocation from this CPU's hint, with get(sb, hint) doing the search. */
template <class Get> static int sbq_get(struct sbitmap_queue *sbq, Get get)
{
	unsigned int *hint_p = this_cpu_ptr(sbq->alloc_hint);
	unsigned int hint = *hint_p, depth = READ_ONCE(sbq->sb.depth);
	int nr;

	if (unlikely(hint >= depth)) {
		hint = depth ? prandom_u32() % depth : 0;
		*hint_p = hint;
	}
	nr = get(hint);
	if (nr == -1) {
		/* The map is full: start over next time. */
		*hint_p = 0;
	} else if ((unsigned int)nr == hint || unlikely(sbq->round_robin)) {
		/* Only a bit found at the hint moves it on. */
		hint = nr + 1;
		if (hint >= depth - 1)
			hint = 0;
		*hint_p = hint;
	}
	return nr;
}

extern "C" int __sbitmap_queue_get(struct sbitmap_queue *sbq)
{
	return sbq_get(sbq, [&](unsigned int hint) {
		return sbitmap_get(&sbq->sb, hint, sbq->round_robin);
	});
}
EXPORT_SYMBOL_GPL(__sbitmap_queue_get);

extern "C" int __sbitmap_queue_get_shallow(struct sbitmap_queue *sbq, unsigned int shallow_depth)
{
	WARN_ON_ONCE(shallow_depth < sbq->min_shallow_depth);
	return sbq_get(sbq, [&](unsigned int hint) {
		return sbitmap_get_shallow(&sbq->sb, hint, shallow_depth);
	});
}
EXPORT_SYMBOL_GPL(__sbitmap_queue_get_shallow);

/* The first wait queue with waiters from wake_index on, or NULL. */
static struct sbq_wait_state *sbq_wake_ptr(struct sbitmap_queue *sbq)
{
	int wake_index = atomic_read(&sbq->wake_index);

	for (int i = 0; i < SBQ_WAIT_QUEUES; i++) {
		struct sbq_wait_state *ws = &sbq->ws[wake_index];
		if (waitqueue_active(&ws->wait)) {
			int o = atomic_read(&sbq->wake_index);
			if (wake_index != o)
				atomic_cmpxchg(&sbq->wake_index, o, wake_index);
			return ws;
		}
		wake_index = sbq_index_inc(wake_index);
	}
	return nullptr;
}

/* Counts one free; true when it must be counted again on another queue. */
static bool __sbq_wake_up(struct sbitmap_queue *sbq)
{
	struct sbq_wait_state *ws = sbq_wake_ptr(sbq);
	unsigned int wake_batch;
	int wait_cnt;

	if (!ws)
		return false;
	wait_cnt = atomic_dec_return(&ws->wait_cnt);
	if (wait_cnt <= 0) {
		wake_batch = READ_ONCE(sbq->wake_batch);
		/* Pairs with the barrier of sbitmap_queue_update_wake_batch. */
		smp_mb__before_atomic();
		/*
		 * Only the freer whose exchange re-arms the count wakes the
		 * batch; one that lost the race counts on the next queue.
		 */
		int ret = atomic_cmpxchg(&ws->wait_cnt, wait_cnt, wake_batch);
		if (ret == wait_cnt) {
			int idx = atomic_read(&sbq->wake_index);
			atomic_cmpxchg(&sbq->wake_index, idx, sbq_index_inc(idx));
			wake_up_nr(&ws->wait, wake_batch);
			return false;
		}
		return true;
	}
	return false;
}

extern "C" void sbitmap_queue_wake_up(struct sbitmap_queue *sbq)
{
	while (__sbq_wake_up(sbq))
		;
}
EXPORT_SYMBOL_GPL(sbitmap_queue_wake_up);

extern "C" void sbitmap_queue_clear(struct sbitmap_queue *sbq, unsigned int nr, unsigned int cpu)
{
	clear_bit_unlock(nr & ((1U << sbq->sb.shift) - 1), &sbq->sb.map[nr >> sbq->sb.shift].word);
	/* Pairs with the barrier of a waiter that sets its state, then re-checks. */
	smp_mb__after_atomic();
	sbitmap_queue_wake_up(sbq);
	if (likely(!sbq->round_robin && nr < sbq->sb.depth))
		*per_cpu_ptr(sbq->alloc_hint, cpu) = nr;
}
EXPORT_SYMBOL_GPL(sbitmap_queue_clear);

extern "C" void sbitmap_queue_wake_all(struct sbitmap_queue *sbq)
{
	/* Make the freed bits visible before looking for sleepers. */
	smp_mb();
	int wake_index = atomic_read(&sbq->wake_index);
	for (int i = 0; i < SBQ_WAIT_QUEUES; i++) {
		struct sbq_wait_state *ws = &sbq->ws[wake_index];
		if (waitqueue_active(&ws->wait))
			wake_up(&ws->wait);
		wake_index = sbq_index_inc(wake_index);
	}
}
EXPORT_SYMBOL_GPL(sbitmap_queue_wake_all);

extern "C" void sbitmap_show(struct sbitmap *sb, struct seq_file *m)
{
	seq_printf(m, "depth=%u\n", sb->depth);
	seq_printf(m, "busy=%u\n", sbitmap_weight(sb));
	seq_printf(m, "bits_per_word=%u\n", 1U << sb->shift);
	seq_printf(m, "map_nr=%u\n", sb->map_nr);
}
EXPORT_SYMBOL_GPL(sbitmap_show);

/* Prints byte number *pos of the dump, starting a line every 16 bytes. */
static void emit_byte(struct seq_file *m, unsigned int *pos, u8 byte)
{
	if ((*pos % 16) == 0) {
		if (*pos)
			seq_putc(m, '\n');
		seq_printf(m, "%08x:", *pos);
	}
	if ((*pos % 2) == 0)
		seq_putc(m, ' ');
	seq_printf(m, "%02x", byte);
	++*pos;
}

extern "C" void sbitmap_bitmap_show(struct sbitmap *sb, struct seq_file *m)
{
	u8 byte = 0;
	unsigned int byte_bits = 0, offset = 0;

	for (unsigned int i = 0; i < sb->map_nr; i++) {
		unsigned long word = READ_ONCE(sb->map[i].word);
		unsigned int word_bits = READ_ONCE(sb->map[i].depth);

		/* Each word's depth bits in order from bit 0, packed into bytes. */
		while (word_bits > 0) {
			unsigned int bits = min_t(unsigned int, 8 - byte_bits, word_bits);
			byte |= (u8)((word & ((1UL << bits) - 1)) << byte_bits);
			byte_bits += bits;
			if (byte_bits == 8) {
				emit_byte(m, &offset, byte);
				byte = 0;
				byte_bits = 0;
			}
			word >>= bits;
			word_bits -= bits;
		}
	}
	if (byte_bits)
		emit_byte(m, &offset, byte);
	if (offset)
		seq_putc(m, '\n');
}
EXPORT_SYMBOL_GPL(sbitmap_bitmap_show);

extern "C" void sbitmap_queue_show(struct sbitmap_queue *sbq, struct seq_file *m)
{
	bool first = true;
	int cpu;

	sbitmap_show(&sbq->sb, m);
	seq_puts(m, "alloc_hint={");
	for_each_possible_cpu(cpu) {
		if (!first)
			seq_puts(m, ", ");
		first = false;
		seq_printf(m, "%u", *per_cpu_ptr(sbq->alloc_hint, cpu));
	}
	seq_puts(m, "}\n");
	seq_printf(m, "wake_batch=%u\n", sbq->wake_batch);
	seq_printf(m, "wake_index=%d\n", atomic_read(&sbq->wake_index));
	seq_puts(m, "ws={\n");
	for (int i = 0; i < SBQ_WAIT_QUEUES; i++) {
		struct sbq_wait_state *ws = &sbq->ws[i];
		seq_printf(m, "\t{.wait_cnt=%d, .wait=%s},\n", atomic_read(&ws->wait_cnt),
			   waitqueue_active(&ws->wait) ? "active" : "inactive");
	}
	seq_puts(m, "}\n");
	seq_printf(m, "round_robin=%d\n", sbq->round_robin);
	seq_printf(m, "min_shallow_depth=%u\n", sbq->min_shallow_depth);
}
EXPORT_SYMBOL_GPL(sbitmap_queue_show);
