/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Scalable bitmaps: allocators of small integers (tags) for many CPUs at
 * once. The bits are spread over words on their own cache lines, and each
 * CPU starts its search at its own hint. The queue form adds per-CPU hints
 * and 8 wait queues whose sleepers are woken in batches as tags are freed.
 * Allocation and freeing are lock-free.
 */
#ifndef _NORVA_SBITMAP_H
#define _NORVA_SBITMAP_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/types.h>
#include <norva/wait.h>

struct seq_file;

/* One cache line of this machine's processors. */
#define SB_CACHELINE_BYTES 64

struct sbitmap_word {
	unsigned long word;  /* the bits */
	unsigned long depth; /* bits in use in this word */
} __aligned(SB_CACHELINE_BYTES);

struct sbitmap {
	unsigned int depth;   /* total bits */
	unsigned int shift;   /* log2 of bits per word */
	unsigned int map_nr;  /* words */
	struct sbitmap_word *map;
};

#define SBQ_WAIT_QUEUES 8
#define SBQ_WAKE_BATCH 8

struct sbq_wait_state {
	atomic_t wait_cnt; /* frees still needed before this queue's next wake-up */
	wait_queue_head_t wait;
} __aligned(SB_CACHELINE_BYTES);

struct sbitmap_queue {
	struct sbitmap sb;
	unsigned int __percpu *alloc_hint; /* where each CPU starts searching */
	unsigned int wake_batch;           /* frees per batch of wake-ups, 1..8 */
	atomic_t wake_index;               /* the wait queue to wake next */
	struct sbq_wait_state *ws;         /* SBQ_WAIT_QUEUES of them */
	bool round_robin;                  /* strictly increasing order, wrapping */
	unsigned int min_shallow_depth;    /* the least depth shallow gets use */
};

__BEGIN_DECLS

/* shift < 0 chooses automatically; 0, -EINVAL or -ENOMEM. */
[[nodiscard]] int sbitmap_init_node(struct sbitmap *sb, unsigned int depth, int shift, gfp_t flags,
				    int node);
void sbitmap_resize(struct sbitmap *sb, unsigned int depth);
/* A bit number, or -1 when the map is full. */
int sbitmap_get(struct sbitmap *sb, unsigned int alloc_hint, bool round_robin);
int sbitmap_get_shallow(struct sbitmap *sb, unsigned int alloc_hint, unsigned long shallow_depth);
bool sbitmap_any_bit_set(const struct sbitmap *sb);
bool sbitmap_any_bit_clear(const struct sbitmap *sb);
unsigned int sbitmap_weight(const struct sbitmap *sb);
void sbitmap_show(struct sbitmap *sb, struct seq_file *m);
void sbitmap_bitmap_show(struct sbitmap *sb, struct seq_file *m);

[[nodiscard]] int sbitmap_queue_init_node(struct sbitmap_queue *sbq, unsigned int depth, int shift,
					  bool round_robin, gfp_t flags, int node);
void sbitmap_queue_resize(struct sbitmap_queue *sbq, unsigned int depth);
void sbitmap_queue_min_shallow_depth(struct sbitmap_queue *sbq, unsigned int min_shallow_depth);
/* With preemption disabled; the caller notes the CPU for the later clear. */
int __sbitmap_queue_get(struct sbitmap_queue *sbq);
int __sbitmap_queue_get_shallow(struct sbitmap_queue *sbq, unsigned int shallow_depth);
void sbitmap_queue_clear(struct sbitmap_queue *sbq, unsigned int nr, unsigned int cpu);
void sbitmap_queue_wake_up(struct sbitmap_queue *sbq);
void sbitmap_queue_wake_all(struct sbitmap_queue *sbq);
void sbitmap_queue_show(struct sbitmap_queue *sbq, struct seq_file *m);

__END_DECLS

static inline void sbitmap_free(struct sbitmap *sb);

#include <norva/slab.h>
#include <norva/percpu.h>

static inline void sbitmap_free(struct sbitmap *sb)
{
	kfree(sb->map);
	sb->map = nullptr;
}

static inline void sbitmap_queue_free(struct sbitmap_queue *sbq)
{
	kfree(sbq->ws);
	free_percpu(sbq->alloc_hint);
	sbitmap_free(&sbq->sb);
}

static inline unsigned int sbq_index_inc(unsigned int index)
{
	return (index + 1) & (SBQ_WAIT_QUEUES - 1);
}

#endif /* _NORVA_SBITMAP_H */
