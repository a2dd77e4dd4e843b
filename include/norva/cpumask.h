/* SPDX-License-Identifier: GPL-2.0 */
/*
 * CPU masks: one-word bitmaps of CPU numbers. This build supports NR_CPUS
 * (8) CPUs: every search runs over 8 bits, and iteration stops at
 * nr_cpu_ids, the number of possible CPU IDs. The global masks change only
 * under CPU hotplug and are read without locks.
 */
#ifndef _NORVA_CPUMASK_H
#define _NORVA_CPUMASK_H

#include <norva/bitmap.h>
#include <norva/bug.h>
#include <norva/types.h>

#define NR_CPUS 8

struct cpumask {
	DECLARE_BITMAP(bits, NR_CPUS);
};
typedef struct cpumask cpumask_t;

static_assert(sizeof(struct cpumask) == 4);

#define nr_cpumask_bits ((unsigned int)NR_CPUS)
#define cpumask_bits(maskp) ((maskp)->bits)
#define cpumask_pr_args(maskp) nr_cpu_ids, cpumask_bits(maskp)
#define CPU_BITS_ALL { [0] = (1UL << NR_CPUS) - 1 }
#define CPU_MASK_ALL (cpumask_t){ { [0] = (1UL << NR_CPUS) - 1 } }
#define CPU_MASK_NONE (cpumask_t){ { [0] = 0UL } }

__BEGIN_DECLS
extern unsigned int nr_cpu_ids;
/* Start-up: nr_cpu_ids becomes one more than the highest possible CPU. */
void setup_nr_cpu_ids(void);
extern struct cpumask __cpu_possible_mask;
extern struct cpumask __cpu_online_mask;
extern struct cpumask __cpu_present_mask;
extern struct cpumask __cpu_active_mask;
/* cpu_bit_bitmap[c] is the mask holding only CPU c. */
extern const unsigned long cpu_bit_bitmap[NR_CPUS][BITS_TO_LONGS(NR_CPUS)];

/* First CPU after n (n = -1 starts at 0) set in the mask(s), or 8. */
unsigned int cpumask_next(int n, const struct cpumask *srcp);
unsigned int cpumask_next_and(int n, const struct cpumask *src1p, const struct cpumask *src2p);
/* First CPU of the mask other than cpu, or at least nr_cpu_ids. */
unsigned int cpumask_any_but(const struct cpumask *mask, unsigned int cpu);
/* Next CPU of a wrapping walk that began at start; 8 when it has gone round. */
int cpumask_next_wrap(int n, const struct cpumask *mask, int start, bool wrap);
/* Add or remove a CPU in the global masks. */
void set_cpu_possible(unsigned int cpu, bool possible);
void set_cpu_present(unsigned int cpu, bool present);
void set_cpu_online(unsigned int cpu, bool online);
void set_cpu_active(unsigned int cpu, bool active);
/* Copy a whole mask into the global one. */
void init_cpu_present(const struct cpumask *src);
void init_cpu_possible(const struct cpumask *src);
void init_cpu_online(const struct cpumask *src);
/* Marks the boot CPU possible, present, online and active (start-up). */
void boot_cpu_init(void);
extern int __boot_cpu_id;
/* The CPU hot-plug lock's read side: CPUs neither come nor go while held. */
void cpus_read_lock(void);
void cpus_read_unlock(void);
/* The i-th online CPU, those of node first. */
unsigned int cpumask_local_spread(unsigned int i, int node);
__END_DECLS

#define cpu_possible_mask ((const struct cpumask *)&__cpu_possible_mask)
#define cpu_online_mask ((const struct cpumask *)&__cpu_online_mask)
#define cpu_present_mask ((const struct cpumask *)&__cpu_present_mask)
#define cpu_active_mask ((const struct cpumask *)&__cpu_active_mask)

static inline const struct cpumask *cpumask_of(unsigned int cpu)
{
	return (const struct cpumask *)cpu_bit_bitmap[cpu];
}

static inline unsigned int cpumask_first(const struct cpumask *srcp)
{
	return find_first_bit(cpumask_bits(srcp), nr_cpumask_bits);
}

static inline unsigned int cpumask_last(const struct cpumask *srcp)
{
	return find_last_bit(cpumask_bits(srcp), nr_cpumask_bits);
}

static inline unsigned int cpumask_next_zero(int n, const struct cpumask *srcp)
{
	return find_next_zero_bit(cpumask_bits(srcp), nr_cpumask_bits, n + 1);
}

#define cpumask_any(srcp) cpumask_first(srcp)

#define for_each_cpu(cpu, mask) \
	for ((cpu) = -1; (cpu) = cpumask_next((cpu), (mask)), (cpu) < nr_cpu_ids;)
#define for_each_cpu_not(cpu, mask) \
	for ((cpu) = -1; (cpu) = cpumask_next_zero((cpu), (mask)), (cpu) < nr_cpu_ids;)
#define for_each_cpu_and(cpu, mask1, mask2) \
	for ((cpu) = -1; (cpu) = cpumask_next_and((cpu), (mask1), (mask2)), (cpu) < nr_cpu_ids;)
#define for_each_cpu_wrap(cpu, mask, start)                                        \
	for ((cpu) = cpumask_next_wrap((start)-1, (mask), (start), false);            \
	     (cpu) < nr_cpumask_bits; (cpu) = cpumask_next_wrap((cpu), (mask), (start), true))

#define for_each_possible_cpu(cpu) for_each_cpu((cpu), cpu_possible_mask)
#define for_each_online_cpu(cpu) for_each_cpu((cpu), cpu_online_mask)
#define for_each_present_cpu(cpu) for_each_cpu((cpu), cpu_present_mask)

static inline void cpumask_set_cpu(unsigned int cpu, struct cpumask *dstp)
{
	set_bit(cpu, cpumask_bits(dstp));
}
static inline void __cpumask_set_cpu(unsigned int cpu, struct cpumask *dstp)
{
	__set_bit(cpu, cpumask_bits(dstp));
}
static inline void cpumask_clear_cpu(int cpu, struct cpumask *dstp)
{
	clear_bit(cpu, cpumask_bits(dstp));
}
static inline void __cpumask_clear_cpu(int cpu, struct cpumask *dstp)
{
	__clear_bit(cpu, cpumask_bits(dstp));
}
static inline int cpumask_test_cpu(int cpu, const struct cpumask *cpumask)
{
	return test_bit(cpu, cpumask_bits(cpumask));
}
static inline int cpumask_test_and_set_cpu(int cpu, struct cpumask *cpumask)
{
	return test_and_set_bit(cpu, cpumask_bits(cpumask));
}
static inline int cpumask_test_and_clear_cpu(int cpu, struct cpumask *cpumask)
{
	return test_and_clear_bit(cpu, cpumask_bits(cpumask));
}
static inline void cpumask_setall(struct cpumask *dstp)
{
	bitmap_fill(cpumask_bits(dstp), nr_cpumask_bits);
}
static inline void cpumask_clear(struct cpumask *dstp)
{
	bitmap_zero(cpumask_bits(dstp), nr_cpumask_bits);
}
static inline int cpumask_and(struct cpumask *dstp, const struct cpumask *a, const struct cpumask *b)
{
	return bitmap_and(cpumask_bits(dstp), cpumask_bits(a), cpumask_bits(b), nr_cpumask_bits);
}
static inline void cpumask_or(struct cpumask *dstp, const struct cpumask *a, const struct cpumask *b)
{
	bitmap_or(cpumask_bits(dstp), cpumask_bits(a), cpumask_bits(b), nr_cpumask_bits);
}
static inline void cpumask_xor(struct cpumask *dstp, const struct cpumask *a, const struct cpumask *b)
{
	bitmap_xor(cpumask_bits(dstp), cpumask_bits(a), cpumask_bits(b), nr_cpumask_bits);
}
static inline int cpumask_andnot(struct cpumask *dstp, const struct cpumask *a,
				 const struct cpumask *b)
{
	return bitmap_andnot(cpumask_bits(dstp), cpumask_bits(a), cpumask_bits(b), nr_cpumask_bits);
}
static inline void cpumask_complement(struct cpumask *dstp, const struct cpumask *srcp)
{
	bitmap_complement(cpumask_bits(dstp), cpumask_bits(srcp), nr_cpumask_bits);
}
static inline bool cpumask_equal(const struct cpumask *a, const struct cpumask *b)
{
	return bitmap_equal(cpumask_bits(a), cpumask_bits(b), nr_cpumask_bits);
}
static inline bool cpumask_intersects(const struct cpumask *a, const struct cpumask *b)
{
	return bitmap_intersects(cpumask_bits(a), cpumask_bits(b), nr_cpumask_bits);
}
static inline int cpumask_subset(const struct cpumask *a, const struct cpumask *b)
{
	return bitmap_subset(cpumask_bits(a), cpumask_bits(b), nr_cpumask_bits);
}
static inline bool cpumask_empty(const struct cpumask *srcp)
{
	return bitmap_empty(cpumask_bits(srcp), nr_cpumask_bits);
}
static inline bool cpumask_full(const struct cpumask *srcp)
{
	return bitmap_full(cpumask_bits(srcp), nr_cpumask_bits);
}
static inline unsigned int cpumask_weight(const struct cpumask *srcp)
{
	return bitmap_weight(cpumask_bits(srcp), nr_cpumask_bits);
}
static inline void cpumask_copy(struct cpumask *dstp, const struct cpumask *srcp)
{
	bitmap_copy(cpumask_bits(dstp), cpumask_bits(srcp), nr_cpumask_bits);
}

#define num_online_cpus() cpumask_weight(cpu_online_mask)
#define num_possible_cpus() cpumask_weight(cpu_possible_mask)
#define num_present_cpus() cpumask_weight(cpu_present_mask)
#define cpu_online(cpu) cpumask_test_cpu((cpu), cpu_online_mask)
#define cpu_is_offline(cpu) unlikely(!cpu_online(cpu))
#define cpu_possible(cpu) cpumask_test_cpu((cpu), cpu_possible_mask)
#define cpu_present(cpu) cpumask_test_cpu((cpu), cpu_present_mask)
#define cpu_active(cpu) cpumask_test_cpu((cpu), cpu_active_mask)

/* Masks are one word: a cpumask_var_t is always on the stack. */
typedef struct cpumask cpumask_var_t[1];
static inline bool alloc_cpumask_var(cpumask_var_t *mask, gfp_t flags) { return true; }
static inline bool zalloc_cpumask_var(cpumask_var_t *mask, gfp_t flags)
{
	cpumask_clear(*mask);
	return true;
}
static inline void free_cpumask_var(cpumask_var_t mask) {}

/* Memory nodes: this build has one. */
#define MAX_NUMNODES 1
typedef struct {
	DECLARE_BITMAP(bits, MAX_NUMNODES);
} nodemask_t;

__BEGIN_DECLS
/* The next set node after node, wrapping to the first; MAX_NUMNODES if empty. */
int __next_node_in(int node, const nodemask_t *srcp);
__END_DECLS

#endif /* _NORVA_CPUMASK_H */
