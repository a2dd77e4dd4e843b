// SPDX-License-Identifier: GPL-2.0
/* CPU-mask and node-mask searches. */
#include <norva/cpumask.h>
#include <norva/export.h>

/*
 * The global masks belong to CPU start-up and hotplug, which define them;
 * these weak definitions (one CPU until start-up says otherwise) let the
 * library stand alone.
 */
__weak unsigned int nr_cpu_ids = NR_CPUS;
__weak struct cpumask __cpu_possible_mask;
__weak struct cpumask __cpu_online_mask;
__weak struct cpumask __cpu_present_mask;
__weak struct cpumask __cpu_active_mask;

#define CPU_BIT(c) { 1UL << (c) }
extern "C" const unsigned long cpu_bit_bitmap[NR_CPUS][BITS_TO_LONGS(NR_CPUS)] = {
	CPU_BIT(0), CPU_BIT(1), CPU_BIT(2), CPU_BIT(3),
	CPU_BIT(4), CPU_BIT(5), CPU_BIT(6), CPU_BIT(7),
};
EXPORT_SYMBOL(cpu_bit_bitmap);

extern "C" unsigned int cpumask_next(int n, const struct cpumask *srcp)
{
	return find_next_bit(cpumask_bits(srcp), nr_cpumask_bits, n + 1);
}
EXPORT_SYMBOL(cpumask_next);

extern "C" unsigned int cpumask_next_and(int n, const struct cpumask *src1p,
					 const struct cpumask *src2p)
{
	return find_next_and_bit(cpumask_bits(src1p), cpumask_bits(src2p), nr_cpumask_bits, n + 1);
}
EXPORT_SYMBOL(cpumask_next_and);

extern "C" unsigned int cpumask_any_but(const struct cpumask *mask, unsigned int cpu)
{
	unsigned int i;

	for_each_cpu(i, mask)
		if (i != cpu)
			break;
	return i;
}
EXPORT_SYMBOL(cpumask_any_but);

extern "C" int cpumask_next_wrap(int n, const struct cpumask *mask, int start, bool wrap)
{
	int next;

	for (;;) {
		next = (int)cpumask_next(n, mask);
		if (wrap && n < start && next >= start)
			return nr_cpumask_bits;
		if (next < (int)nr_cpumask_bits)
			return next;
		wrap = true;
		n = -1;
	}
}
EXPORT_SYMBOL(cpumask_next_wrap);

extern "C" unsigned int cpumask_local_spread(unsigned int i, int node)
{
	unsigned int cpu;

	unsigned int online = num_online_cpus();

	BUG_ON(!online);
	i %= online;
	/* One node holds every CPU: the node's CPUs are all the online ones. */
	for_each_cpu(cpu, cpu_online_mask)
		if (i-- == 0)
			return cpu;
	BUG();
}
EXPORT_SYMBOL(cpumask_local_spread);

extern "C" int __next_node_in(int node, const nodemask_t *srcp)
{
	unsigned int ret = find_next_bit(srcp->bits, MAX_NUMNODES, node + 1);

	if (ret == MAX_NUMNODES)
		ret = find_first_bit(srcp->bits, MAX_NUMNODES);
	return (int)ret;
}
