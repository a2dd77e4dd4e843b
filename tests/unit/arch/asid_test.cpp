// The ASID allocator across rollovers, with host calls standing for CPUs
// that take turns. The allocator's state lives on from test to test, so
// each test works from what it observes (the generation of the context IDs
// it gets) rather than from fixed numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

struct mm_struct;

extern "C" {
void fixture_asid_machine(unsigned int nr_cpus, unsigned int cache_flags);
mm_struct *fixture_new_mm(void);
void fixture_free_mm(mm_struct *mm);
uint64_t fixture_switch(unsigned int cpu, mm_struct *mm);
uint64_t fixture_context_id(mm_struct *mm);
bool fixture_mm_ran_on(mm_struct *mm, unsigned int cpu);
unsigned int fixture_tlb_alls(unsigned int cpu);
unsigned int fixture_bp_alls(unsigned int cpu);
unsigned int fixture_icache_alls(void);
unsigned long fixture_erratum_mask(unsigned int this_cpu, mm_struct *mm);
}

constexpr unsigned kCpus = 4;
constexpr unsigned CACHEID_ASID_TAGGED = 1 << 3;

static uint64_t gen(uint64_t id) { return id >> 8; }
static unsigned asid(uint64_t id) { return id & 0xff; }

// Switches CPU 0 to fresh address spaces until the generation advances;
// returns the address spaces of the old generation, in allocation order.
static std::vector<mm_struct *> run_to_rollover(mm_struct **first_new)
{
	std::vector<mm_struct *> old;
	uint64_t g = 0;
	for (int i = 0; i < 600; i++) {
		mm_struct *mm = fixture_new_mm();
		uint64_t id = fixture_switch(0, mm);
		if (g && gen(id) != g) {
			*first_new = mm;
			return old;
		}
		g = gen(id);
		old.push_back(mm);
	}
	ADD_FAILURE() << "no rollover after 600 address spaces";
	*first_new = nullptr;
	return old;
}

TEST(Asid, EveryAsidOnceThenARolloverThatKeepsTheRunningOnes)
{
	fixture_asid_machine(kCpus, CACHEID_ASID_TAGGED);
	mm_struct *park[kCpus] = {};
	for (unsigned cpu = 1; cpu < kCpus; cpu++) {
		park[cpu] = fixture_new_mm();
		fixture_switch(cpu, park[cpu]);
	}
	mm_struct *first = nullptr;
	// A generation whose only reservations are known: CPU 0's address
	// space when it rolled over, and the parked ones.
	std::vector<mm_struct *> gen0 = run_to_rollover(&first);
	ASSERT_NE(first, nullptr);
	const uint64_t g1 = gen(fixture_context_id(first));
	std::set<unsigned> reserved = {asid(fixture_context_id(gen0.back())),
				       asid(fixture_context_id(first))};
	for (unsigned cpu = 1; cpu < kCpus; cpu++) {
		uint64_t id = fixture_switch(cpu, park[cpu]);
		EXPECT_EQ(gen(id), g1);
		reserved.insert(asid(id));
	}

	// Fresh address spaces get increasing, unused ASIDs (never 0, never a
	// reserved one) until the 255 are gone; the next one rolls over.
	mm_struct *next = nullptr;
	unsigned tlb0 = fixture_tlb_alls(0), icache = fixture_icache_alls();
	std::vector<mm_struct *> gen1 = run_to_rollover(&next);
	ASSERT_NE(next, nullptr);
	std::set<unsigned> seen(reserved);
	unsigned prev = 0;
	for (mm_struct *mm : gen1) {
		uint64_t id = fixture_context_id(mm);
		EXPECT_EQ(gen(id), g1);
		EXPECT_NE(asid(id), 0u);
		EXPECT_GT(asid(id), prev);
		EXPECT_TRUE(seen.insert(asid(id)).second) << "ASID " << asid(id) << " twice";
		prev = asid(id);
	}
	EXPECT_EQ(seen.size(), 255u); // all of them used before the rollover
	const uint64_t g2 = gen(fixture_context_id(next));
	EXPECT_EQ(g2, g1 + 1);
	EXPECT_EQ(fixture_tlb_alls(0), tlb0 + 1); // CPU 0 flushed once, at the rollover
	EXPECT_EQ(fixture_icache_alls(), icache + 1); // the ASID-tagged instruction cache
	EXPECT_TRUE(fixture_mm_ran_on(next, 0));

	// The other CPUs keep their ASIDs in the new generation and flush
	// their TLB and branch predictor once, at their next switch.
	for (unsigned cpu = 1; cpu < kCpus; cpu++) {
		unsigned tlb = fixture_tlb_alls(cpu), bp = fixture_bp_alls(cpu);
		uint64_t before = fixture_context_id(park[cpu]);
		uint64_t id = fixture_switch(cpu, park[cpu]);
		EXPECT_EQ(gen(id), g2);
		EXPECT_EQ(asid(id), asid(before));
		EXPECT_EQ(fixture_tlb_alls(cpu), tlb + 1);
		EXPECT_EQ(fixture_bp_alls(cpu), bp + 1);
		EXPECT_EQ(fixture_switch(cpu, park[cpu]), id);
		EXPECT_EQ(fixture_tlb_alls(cpu), tlb + 1); // not again
	}

	// An old address space whose number is still free gets it back.
	mm_struct *old = gen1[gen1.size() / 2];
	const uint64_t old_id = fixture_context_id(old);
	uint64_t back = fixture_switch(2, old);
	EXPECT_EQ(gen(back), g2);
	EXPECT_EQ(asid(back), asid(old_id));
	EXPECT_FALSE(fixture_mm_ran_on(old, 1));
	EXPECT_TRUE(fixture_mm_ran_on(old, 2));
}

TEST(Asid, ErratumMaskNamesTheOtherCpusRunningTheContext)
{
	fixture_asid_machine(kCpus, 0);
	mm_struct *mm = fixture_new_mm(), *other = fixture_new_mm();
	fixture_switch(1, mm);
	fixture_switch(3, mm);
	fixture_switch(2, other);
	fixture_switch(0, mm);
	EXPECT_EQ(fixture_erratum_mask(0, mm), (1ul << 1) | (1ul << 3));
	EXPECT_EQ(fixture_erratum_mask(1, mm), (1ul << 0) | (1ul << 3));
	EXPECT_EQ(fixture_erratum_mask(0, other), 1ul << 2);
}

// More live address spaces than ASIDs, switched at random on four CPUs:
// two address spaces never hold the same context ID, every switch loads
// the newest generation, and a CPU entering a new generation has flushed
// its TLB since its previous switch.
TEST(Asid, ManyAddressSpacesStayApart)
{
	fixture_asid_machine(kCpus, 0);
	std::vector<mm_struct *> mms;
	for (int i = 0; i < 320; i++)
		mms.push_back(fixture_new_mm());
	std::mt19937 rng(12345);
	uint64_t newest = 0;
	uint64_t cpu_gen[kCpus] = {};
	unsigned rollovers = 0;

	for (int step = 0; step < 3000 && !HasFailure(); step++) {
		unsigned cpu = rng() % kCpus;
		mm_struct *mm = mms[rng() % mms.size()];
		unsigned tlb = fixture_tlb_alls(cpu);
		uint64_t id = fixture_switch(cpu, mm);
		ASSERT_EQ(id, fixture_context_id(mm));
		ASSERT_NE(asid(id), 0u);
		if (gen(id) > newest) {
			rollovers += newest != 0;
			newest = gen(id);
		}
		ASSERT_EQ(gen(id), newest) << "step " << step;
		if (cpu_gen[cpu] && gen(id) != cpu_gen[cpu])
			ASSERT_EQ(fixture_tlb_alls(cpu), tlb + 1) << "CPU " << cpu << " step " << step;
		cpu_gen[cpu] = gen(id);

		std::map<uint64_t, mm_struct *> holders;
		for (mm_struct *m : mms) {
			uint64_t mid = fixture_context_id(m);
			if (mid && gen(mid) == newest) {
				auto [it, fresh] = holders.emplace(mid, m);
				ASSERT_TRUE(fresh) << "context " << std::hex << mid << " held twice, step "
						   << std::dec << step;
			}
		}
	}
	EXPECT_GE(rollovers, 2u);
	for (mm_struct *mm : mms)
		fixture_free_mm(mm);
}
