// SPDX-License-Identifier: GPL-2.0
/*
 * ASIDs. Each address space's context ID is a generation (bits 8-63) and
 * an 8-bit ASID. A context whose generation is current is used as it is;
 * an old one gets an ASID of the current generation at its next switch.
 * When the ASIDs run out, the generation advances: every CPU keeps the
 * ASID it was running (reserved for its address space) and flushes its TLB
 * and branch predictor once, at its next switch.
 */
#include <norva/bitmap.h>
#include <norva/cpumask.h>
#include <norva/mm_types.h>
#include <norva/sched.h>
#include <norva/spinlock.h>
#include <asm/cachetype.h>
#include <asm/cacheflush.h>
#include <asm/memory.h>
#include <asm/mmu_context.h>
#include <asm/pgtable.h>
#include <asm/proc-fns.h>
#include <asm/tlbflush.h>

#define ASID_FIRST_VERSION (1ULL << ASID_BITS)
#define NUM_USER_ASIDS ASID_FIRST_VERSION

static DEFINE_RAW_SPINLOCK(cpu_asid_lock);
/* The current generation in bits 8-63; the low bits are always 0. */
static atomic64_t asid_generation = {ASID_FIRST_VERSION};
/* ASIDs of the current generation in use; ASID 0 is never handed out. */
static unsigned long asid_map[BITS_TO_LONGS(NUM_USER_ASIDS)] __guarded_by(cpu_asid_lock);
/* Where the next search for a free ASID starts. */
static u32 cur_idx __guarded_by(cpu_asid_lock) = 1;

/*
 * Per CPU: the context ID it runs (0 after a rollover until it switches
 * again), and the one it ran when the last rollover happened.
 */
static atomic64_t active_asids[NR_CPUS];
static u64 reserved_asids[NR_CPUS] __guarded_by(cpu_asid_lock);
/* CPUs that flush their TLB and branch predictor before their next ASID. */
static cpumask_t tlb_flush_pending __guarded_by(cpu_asid_lock);

extern "C" void a15_erratum_get_cpumask(int this_cpu, struct mm_struct *mm, struct cpumask *mask)
{
	unsigned long flags;
	const u64 context_id = (u64)atomic64_read(&mm->context.id);
	unsigned int cpu;

	raw_spin_lock_irqsave(&cpu_asid_lock, flags);
	for_each_online_cpu(cpu) {
		if ((int)cpu == this_cpu)
			continue;
		u64 asid = (u64)atomic64_read(&active_asids[cpu]);
		if (asid == 0)
			asid = reserved_asids[cpu];
		if (context_id == asid)
			cpumask_set_cpu(cpu, mask);
	}
	raw_spin_unlock_irqrestore(&cpu_asid_lock, flags);
}

/* A rollover: only the ASIDs the CPUs are running stay in use. */
static void flush_context(unsigned int cpu) __must_hold(cpu_asid_lock)
{
	unsigned int i;

	bitmap_zero(asid_map, NUM_USER_ASIDS);
	for_each_possible_cpu(i) {
		u64 asid = (u64)atomic64_xchg(&active_asids[i], 0);
		/*
		 * A CPU that has not switched since the last rollover runs
		 * its reserved context ID still.
		 */
		if (asid == 0)
			asid = reserved_asids[i];
		__set_bit(asid & ~ASID_MASK, asid_map);
		reserved_asids[i] = asid;
	}
	cpumask_setall(&tlb_flush_pending);
	if (icache_is_vivt_asid_tagged())
		__cpuc_flush_icache_all();
}

/* Moves every CPU's reservation of asid to newasid; true if there was one. */
static bool check_update_reserved_asid(u64 asid, u64 newasid) __must_hold(cpu_asid_lock)
{
	bool hit = false;
	unsigned int cpu;

	for_each_possible_cpu(cpu) {
		if (reserved_asids[cpu] == asid) {
			hit = true;
			reserved_asids[cpu] = newasid;
		}
	}
	return hit;
}

static u64 new_context(struct mm_struct *mm, unsigned int cpu) __must_hold(cpu_asid_lock)
{
	u64 asid = (u64)atomic64_read(&mm->context.id);
	u64 generation = (u64)atomic64_read(&asid_generation);

	if (asid != 0) {
		u64 newasid = generation | (asid & ~ASID_MASK);

		/* Running somewhere during the rollover: it keeps its number. */
		if (check_update_reserved_asid(asid, newasid))
			return newasid;
		/* Its old number is still free in this generation. */
		if (!__test_and_set_bit(asid & ~ASID_MASK, asid_map))
			return newasid;
	}

	/* The search does not wrap: a rollover frees everything at once. */
	asid = find_next_zero_bit(asid_map, NUM_USER_ASIDS, cur_idx);
	if (asid == NUM_USER_ASIDS) {
		generation = (u64)atomic64_add_return(ASID_FIRST_VERSION, &asid_generation);
		flush_context(cpu);
		asid = find_next_zero_bit(asid_map, NUM_USER_ASIDS, 1);
	}
	__set_bit(asid, asid_map);
	cur_idx = (u32)asid;
	cpumask_clear(mm_cpumask(mm));
	return asid | generation;
}

extern "C" void check_and_switch_context(struct mm_struct *mm, struct task_struct *tsk)
{
	unsigned long flags;
	const unsigned int cpu = smp_processor_id();
	u64 asid;

	if (unlikely(mm->context.vmalloc_seq != init_mm.context.vmalloc_seq))
		__check_vmalloc_seq(mm);

	/*
	 * The fast path: a context of the current generation, and no
	 * rollover since this CPU last switched (which would have left 0 in
	 * its active_asids).
	 */
	asid = (u64)atomic64_read(&mm->context.id);
	if (!((asid ^ (u64)atomic64_read(&asid_generation)) >> ASID_BITS) &&
	    atomic64_xchg(&active_asids[cpu], (s64)asid))
		goto switch_mm_fastpath;

	raw_spin_lock_irqsave(&cpu_asid_lock, flags);
	asid = (u64)atomic64_read(&mm->context.id);
	if ((asid ^ (u64)atomic64_read(&asid_generation)) >> ASID_BITS) {
		asid = new_context(mm, cpu);
		atomic64_set(&mm->context.id, (s64)asid);
	}
	if (cpumask_test_and_clear_cpu(cpu, &tlb_flush_pending)) {
		local_flush_bp_all();
		local_flush_tlb_all();
	}
	atomic64_set(&active_asids[cpu], (s64)asid);
	cpumask_set_cpu(cpu, mm_cpumask(mm));
	raw_spin_unlock_irqrestore(&cpu_asid_lock, flags);

switch_mm_fastpath:
	cpu_do_switch_mm(virt_to_phys(mm->pgd), mm);
}

/* The first-level entries of the vmalloc area, copied until they hold still. */
extern "C" void __check_vmalloc_seq(struct mm_struct *mm)
{
	unsigned int seq;

	do {
		seq = READ_ONCE(init_mm.context.vmalloc_seq);
		for (unsigned long i = pgd_index(VMALLOC_START); i < pgd_index(VMALLOC_END); i++)
			mm->pgd[i] = init_mm.pgd[i];
		mm->context.vmalloc_seq = seq;
	} while (seq != READ_ONCE(init_mm.context.vmalloc_seq));
}
