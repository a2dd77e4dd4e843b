// SPDX-License-Identifier: GPL-2.0
// The machine around the ASID allocator: up to eight CPUs taking turns
// (the running one is the current thread_info's cpu), address spaces with
// their own directories, and a record of every TTBR0 switch and of the
// TLB and branch-predictor operations each CPU issued.
#include <norva/atomic.h>
#include <norva/cpumask.h>
#include <norva/sched.h>
#include <norva/mm_types.h>
#include <norva/string.h>
#include <asm/cachetype.h>
#include <asm/mmu_context.h>
#include <asm/pgtable.h>
#include <asm/proc-fns.h>
#include <asm/tlbflush.h>

extern "C" {

pgd_t swapper_pg_dir[PTRS_PER_PGD] __aligned(32);
u64 __pv_offset;
unsigned long __pv_phys_pfn_offset;
struct processor processor;
struct cpu_tlb_fns cpu_tlb;
unsigned int cacheid;
void *high_memory = (void *)0xd0000000UL;

static union thread_union cpu_thread;
static unsigned int tlb_alls[NR_CPUS], bp_alls[NR_CPUS], icache_alls;
static struct mm_struct *switched_mm[NR_CPUS];
static u64 switched_id[NR_CPUS];
static unsigned int switches;

void host_tlb_op(const char *insn)
{
	unsigned int cpu = cpu_thread.thread_info.cpu;

	if (!strcmp(insn, "p15, 0, %0, c8, c7, 0"))
		tlb_alls[cpu]++;
	else if (!strcmp(insn, "p15, 0, %0, c7, c5, 6"))
		bp_alls[cpu]++;
}

void v7_flush_icache_all(void) { icache_alls++; }

static void record_switch(phys_addr_t pgd_phys, struct mm_struct *mm)
{
	unsigned int cpu = cpu_thread.thread_info.cpu;

	switched_mm[cpu] = mm;
	switched_id[cpu] = (u64)atomic64_read(&mm->context.id);
	switches++;
}

/* Sets the machine up: nr_cpus CPUs, SMP TLB flags, the given cacheid. */
void fixture_asid_machine(unsigned int nr_cpus, unsigned int cache_flags)
{
	cpumask_clear(&__cpu_possible_mask);
	cpumask_clear(&__cpu_online_mask);
	for (unsigned int cpu = 0; cpu < nr_cpus; cpu++) {
		cpumask_set_cpu(cpu, &__cpu_possible_mask);
		cpumask_set_cpu(cpu, &__cpu_online_mask);
	}
	cpu_tlb.tlb_flags = v7wbi_tlb_flags_smp;
	processor.switch_mm = record_switch;
	cacheid = cache_flags;
	host_current_thread_info = &cpu_thread.thread_info;
}

struct mm_struct *fixture_new_mm(void)
{
	struct mm_struct *mm = new struct mm_struct();

	mm->pgd = new pgd_t[PTRS_PER_PGD]();
	init_new_context(nullptr, mm);
	return mm;
}

void fixture_free_mm(struct mm_struct *mm)
{
	delete[] mm->pgd;
	delete mm;
}

/* Switches cpu to mm; returns the context ID the switch loaded. */
u64 fixture_switch(unsigned int cpu, struct mm_struct *mm)
{
	cpu_thread.thread_info.cpu = cpu;
	check_and_switch_context(mm, nullptr);
	return switched_id[cpu];
}

u64 fixture_context_id(struct mm_struct *mm) { return (u64)atomic64_read(&mm->context.id); }
bool fixture_mm_ran_on(struct mm_struct *mm, unsigned int cpu)
{
	return cpumask_test_cpu(cpu, mm_cpumask(mm));
}
unsigned int fixture_tlb_alls(unsigned int cpu) { return tlb_alls[cpu]; }
unsigned int fixture_bp_alls(unsigned int cpu) { return bp_alls[cpu]; }
unsigned int fixture_icache_alls(void) { return icache_alls; }
unsigned int fixture_switches(void) { return switches; }

/* The CPUs other than this_cpu running mm's context, as a bit mask. */
unsigned long fixture_erratum_mask(unsigned int this_cpu, struct mm_struct *mm)
{
	struct cpumask mask;

	cpumask_clear(&mask);
	a15_erratum_get_cpumask((int)this_cpu, mm, &mask);
	return mask.bits[0];
}

} // extern "C"
