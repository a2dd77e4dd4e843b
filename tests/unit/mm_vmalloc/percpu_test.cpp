// The per-CPU allocator: first-chunk plans for several sizes and CPU
// counts, the embedding and its message, validation, and allocation in the
// first chunk and in run-time chunks of the vmalloc space.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "host.h"
#include "vm_host.h"

namespace {

constexpr size_t K = 1024;
constexpr size_t STATIC = 41036; /* the fixture's static section */

void *boot_alloc(unsigned cpu, size_t size, size_t align)
{
	return memblock_virt_alloc_try_nid_nopanic(size, align, 0, 0, -1);
}

void boot_free(void *ptr, size_t size)
{
	/* The fixture maps the frames at 0xC0000000 = physical 0x40000000. */
	memblock_free((uint64_t)(uintptr_t)ptr - 0xC0000000u + 0x40000000u, size);
}

/* CPUs 0-2 are near each other, 3 is far. */
int split_distance(unsigned a, unsigned b)
{
	return (a == 3) != (b == 3) ? 20 : 10;
}

class Percpu : public ::testing::Test {
protected:
	void boot(unsigned cpus)
	{
		host_vm_init(cpus);
		host_memblock_reset();
		host_pcpu_reset();
		host_log_clear();
		host_warnings_clear();
	}

	/* The copy of CPU cpu of a per-CPU pointer, as __per_cpu_offset would give it. */
	static char *copy(void *ptr, unsigned cpu)
	{
		return (char *)ptr - __per_cpu_start + (char *)pcpu_base_addr + host_pcpu_unit_offset(cpu);
	}

	void embed(unsigned cpus)
	{
		boot(cpus);
		host_set_slab_available(false);
		ASSERT_EQ(pcpu_embed_first_chunk(8 * K, 20 * K, PAGE, nullptr, boot_alloc, boot_free), 0);
		host_set_slab_available(true);
	}

	/* Run-time chunks go back before a later test reuses their pages. */
	void TearDown() override { host_pcpu_reset(); }
};

struct PlanRow {
	unsigned cpus;
	size_t reserved, dyn, atom;
	int (*dist)(unsigned, unsigned);
	size_t unit_size, dyn_size, alloc_size;
	std::vector<std::vector<unsigned>> groups; /* cpu_map per group, 8 = unused */
};

class PercpuPlan : public Percpu, public ::testing::WithParamInterface<PlanRow> {};

TEST_P(PercpuPlan, Rows)
{
	const PlanRow &r = GetParam();
	boot(r.cpus);
	host_set_slab_available(false);

	pcpu_alloc_info *ai = pcpu_build_alloc_info(r.reserved, r.dyn, r.atom, r.dist);
	ASSERT_NE(ai, nullptr);
	EXPECT_EQ(ai->static_size, STATIC);
	EXPECT_EQ(ai->reserved_size, r.reserved);
	EXPECT_EQ(ai->dyn_size, r.dyn_size);
	EXPECT_EQ(ai->unit_size, r.unit_size);
	EXPECT_EQ(ai->alloc_size, r.alloc_size);
	EXPECT_EQ(ai->atom_size, r.atom);
	ASSERT_EQ(ai->nr_groups, (int)r.groups.size());
	unsigned long offset = 0;
	for (int g = 0; g < ai->nr_groups; g++) {
		const pcpu_group_info &gi = ai->groups[g];
		ASSERT_EQ(gi.nr_units, (int)r.groups[g].size()) << g;
		EXPECT_EQ(gi.base_offset, offset) << g;
		for (int u = 0; u < gi.nr_units; u++)
			EXPECT_EQ(gi.cpu_map[u], r.groups[g][u]) << g << "/" << u;
		offset += gi.nr_units * ai->unit_size;
	}
	pcpu_free_alloc_info(ai);
	host_set_slab_available(true);
}

INSTANTIATE_TEST_SUITE_P(
	Sizes, PercpuPlan,
	::testing::Values(
		/* The image's plan: 18 pages, the rounding goes to the dynamic part. */
		PlanRow{ 2, 8 * K, 20 * K, PAGE, nullptr, 73728, 24500, 73728, { { 0, 1 } } },
		PlanRow{ 8, 8 * K, 20 * K, PAGE, nullptr, 73728, 24500, 73728,
			 { { 0, 1, 2, 3, 4, 5, 6, 7 } } },
		/* A dynamic request below 12 KiB is raised first. */
		PlanRow{ 2, 8 * K, 4 * K, PAGE, nullptr, 65536, 16308, 65536, { { 0, 1 } } },
		/* Two units per allocation waste one unit of three CPUs: allowed. */
		PlanRow{ 3, 0, 12 * K, 128 * K, nullptr, 65536, 16308, 131072, { { 0, 1, 2, 8 } } },
		PlanRow{ 4, 0, 12 * K, 128 * K, nullptr, 65536, 16308, 131072, { { 0, 1, 2, 3 } } },
		/* Groups of 3 and 1 would waste two units: one unit per allocation. */
		PlanRow{ 4, 0, 12 * K, 128 * K, split_distance, 131072, 16308, 131072,
			 { { 0, 1, 2 }, { 3 } } }));

TEST_F(Percpu, EmbeddingReportsThePlan)
{
	embed(2);
	std::string log = plain_log(host_log());
	EXPECT_NE(log.find("percpu: Embedded 18 pages/cpu s41036 r8192 d24500 u73728\n"),
		  std::string::npos)
		<< log;
	EXPECT_NE(log.find("pcpu-alloc: s41036 r8192 d24500 u73728 alloc=18*4096\n"
			   "pcpu-alloc: [0] 0 [0] 1 \n"),
		  std::string::npos)
		<< log;
	EXPECT_EQ(host_pcpu_nr_slots(), 16);
	EXPECT_EQ(host_pcpu_unit_size(), 73728);

	/* Each unit starts with a copy of the static section. */
	for (unsigned cpu = 0; cpu < 2; cpu++) {
		const char *unit = (const char *)pcpu_base_addr + host_pcpu_unit_offset(cpu);
		EXPECT_EQ(std::memcmp(unit, __per_cpu_start, STATIC), 0) << cpu;
	}
	EXPECT_EQ(host_pcpu_unit_offset(1) - host_pcpu_unit_offset(0), 73728u);

	/* The reserved chunk follows the static part, the dynamic one the reserved. */
	pcpu_chunk *res = host_pcpu_reserved_chunk(), *dyn = host_pcpu_first_chunk();
	ASSERT_NE(res, nullptr);
	EXPECT_EQ(host_pcpu_free_bytes(res), 8192);
	EXPECT_EQ(host_pcpu_free_bytes(dyn), 24500);
	EXPECT_EQ((char *)host_pcpu_base(dyn) + host_pcpu_start_offset(dyn),
		  (char *)pcpu_base_addr + STATIC + 8192);
	EXPECT_EQ(host_pcpu_start_offset(dyn), (int)((STATIC + 8192) % PAGE));
	EXPECT_EQ(host_pcpu_end_offset(dyn), 0);
	/* Pages 1-5 of the dynamic chunk are wholly free. */
	EXPECT_EQ(host_pcpu_empty_pop_pages(), 5);
	EXPECT_TRUE(host_pcpu_in_slot(dyn, 12)); /* fls(24500) - 3 */
}

TEST_F(Percpu, UnusedUnitsAndTailsAreGivenBack)
{
	boot(3);
	uint64_t before = host_memblock_reserved();
	host_set_slab_available(false);
	ASSERT_EQ(pcpu_embed_first_chunk(0, 12 * K, 128 * K, nullptr, boot_alloc, boot_free), 0);
	host_set_slab_available(true);
	/*
	 * Kept: three units' used part (57344 bytes each) and the set-up records;
	 * the fourth unit and each unit's 8 KiB tail went back.
	 */
	uint64_t kept = host_memblock_reserved() - before;
	EXPECT_GE(kept, 3u * 57344);
	EXPECT_LT(kept, 3u * 57344 + 65536);
}

TEST_F(Percpu, AListedTwiceCpuStopsTheSetUp)
{
	boot(2);
	host_set_slab_available(false);
	pcpu_alloc_info *ai = pcpu_build_alloc_info(8 * K, 20 * K, PAGE, nullptr);
	ai->groups[0].cpu_map[1] = 0;
	void *base = boot_alloc(0, 2 * ai->unit_size, PAGE);
	EXPECT_DEATH(
		{
			setenv("NORVA_TEST_VERBOSE", "1", 1);
			pcpu_setup_first_chunk(ai, base);
		},
		"percpu: failed to initialize, unit_map\\[cpu\\] != UINT_MAX");
}

TEST_F(Percpu, SmallAllocationsAreWordsApartAndZeroed)
{
	embed(2);
	char *a = (char *)__alloc_percpu_gfp(1, 1, GFP_ATOMIC);
	char *b = (char *)__alloc_percpu_gfp(1, 1, GFP_ATOMIC);
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b - a, 4);
	EXPECT_EQ((uintptr_t)a % 4, 0u);

	/* Each CPU has its own copy, zeroed again for the next owner. */
	std::memset(copy(a, 0), 0x11, 4);
	std::memset(copy(a, 1), 0x22, 4);
	EXPECT_EQ(copy(a, 1)[0], 0x22);
	EXPECT_EQ(copy(a, 0)[0], 0x11);
	/* First-chunk copies lie in the linear map (offsets as the set-up gives them). */
	for (unsigned cpu = 0; cpu < 2; cpu++)
		__per_cpu_offset[cpu] = copy(__per_cpu_start, cpu) - __per_cpu_start;
	EXPECT_EQ(per_cpu_ptr_to_phys(copy(a, 1)), (uintptr_t)copy(a, 1) - 0xC0000000u + 0x40000000u);
	for (unsigned cpu = 0; cpu < 2; cpu++)
		__per_cpu_offset[cpu] = 0;
	free_percpu(a);
	char *c = (char *)__alloc_percpu_gfp(4, 4, GFP_ATOMIC);
	EXPECT_EQ(c, a);
	EXPECT_EQ(copy(c, 0)[0], 0);
	EXPECT_EQ(copy(c, 1)[3], 0);
	free_percpu(b);
	free_percpu(c);
	free_percpu(nullptr);
	EXPECT_EQ(host_pcpu_free_bytes(host_pcpu_first_chunk()), 24500);
}

TEST_F(Percpu, IllegalRequestsWarn)
{
	embed(2);
	struct {
		size_t size, align;
		const char *text;
	} rows[] = {
		{ 0, 4, "illegal size (0) or align (4) for percpu allocation" },
		{ 32772, 4, "illegal size (32772) or align (4) for percpu allocation" },
		{ 4, 8192, "illegal size (4) or align (8192) for percpu allocation" },
		{ 4, 12, "illegal size (4) or align (12) for percpu allocation" },
	};
	for (auto &r : rows) {
		host_log_clear();
		EXPECT_EQ(__alloc_percpu_gfp(r.size, r.align, GFP_ATOMIC), nullptr);
		EXPECT_NE(host_log().find(r.text), std::string::npos) << host_log();
	}
	/* Legal, but the first chunk's 24500 dynamic bytes cannot hold it. */
	host_log_clear();
	EXPECT_EQ(__alloc_percpu_gfp(32768, 4096, GFP_ATOMIC), nullptr);
	EXPECT_EQ(host_log().find("illegal"), std::string::npos);
	EXPECT_TRUE(host_pcpu_atomic_failed());
}

TEST_F(Percpu, ReservedAllocationsComeFromTheReservedChunk)
{
	embed(2);
	char *r = (char *)__alloc_reserved_percpu(8, 8);
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(host_pcpu_free_bytes(host_pcpu_reserved_chunk()), 8192 - 8);
	EXPECT_GE(r, __per_cpu_start + STATIC);
	EXPECT_LT(r, __per_cpu_start + STATIC + 8192);

	/* Only the static part counts as the kernel's per-CPU data. */
	for (unsigned cpu = 0; cpu < 2; cpu++)
		__per_cpu_offset[cpu] = copy(__per_cpu_start, cpu) - __per_cpu_start;
	EXPECT_TRUE(is_kernel_percpu_address((unsigned long)copy(__per_cpu_start, 1)));
	EXPECT_TRUE(is_kernel_percpu_address((unsigned long)copy(__per_cpu_start + STATIC - 1, 0)));
	EXPECT_FALSE(is_kernel_percpu_address((unsigned long)copy(__per_cpu_start + STATIC, 1)));
	EXPECT_FALSE(is_kernel_percpu_address((unsigned long)copy(r, 0)));
	for (unsigned cpu = 0; cpu < 2; cpu++)
		__per_cpu_offset[cpu] = 0;
	free_percpu(r);
	EXPECT_EQ(host_pcpu_free_bytes(host_pcpu_reserved_chunk()), 8192);
}

TEST_F(Percpu, EmptyPagesAreCountedAsTheyEmptyAndFill)
{
	embed(2);
	EXPECT_EQ(host_pcpu_empty_pop_pages(), 5);
	void *p = __alloc_percpu_gfp(PAGE, PAGE, GFP_ATOMIC);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(host_pcpu_empty_pop_pages(), 4);
	free_percpu(p);
	EXPECT_EQ(host_pcpu_empty_pop_pages(), 5);

	/* Pages taken away from the chunk's largest free run count as well. */
	std::vector<void *> pg;
	for (int i = 0; i < 5; i++) {
		pg.push_back(__alloc_percpu_gfp(PAGE, PAGE, GFP_ATOMIC));
		ASSERT_NE(pg.back(), nullptr);
	}
	EXPECT_EQ(host_pcpu_empty_pop_pages(), 0);
	free_percpu(pg[1]);
	free_percpu(pg[3]);
	free_percpu(pg[4]);
	EXPECT_EQ(host_pcpu_empty_pop_pages(), 3);
	void *q = __alloc_percpu_gfp(PAGE, PAGE, GFP_ATOMIC);
	EXPECT_EQ(q, pg[1]); /* the first fit, outside the largest run */
	EXPECT_EQ(host_pcpu_empty_pop_pages(), 2);
	EXPECT_EQ(host_pcpu_chunk_empty_pop(host_pcpu_first_chunk()), 2);
	for (void *r : { q, pg[0], pg[2] })
		free_percpu(r);
	EXPECT_EQ(host_pcpu_empty_pop_pages(), 5);
}

TEST_F(Percpu, AFullChunkSitsInSlotZero)
{
	embed(2);
	std::vector<void *> all;
	for (;;) {
		void *p = __alloc_percpu_gfp(4, 4, GFP_ATOMIC);
		if (!p)
			break;
		all.push_back(p);
	}
	EXPECT_EQ(all.size(), 24500u / 4);
	pcpu_chunk *dyn = host_pcpu_first_chunk();
	EXPECT_EQ(host_pcpu_free_bytes(dyn), 0);
	EXPECT_TRUE(host_pcpu_in_slot(dyn, 0));
	free_percpu(all[100]);
	EXPECT_TRUE(host_pcpu_in_slot(dyn, 1));
	EXPECT_EQ(__alloc_percpu_gfp(4, 4, GFP_ATOMIC), all[100]);
	for (void *p : all)
		free_percpu(p);
	EXPECT_EQ(host_pcpu_free_bytes(dyn), 24500);
}

/*
 * Random allocations and frees against a model of the map: every result is
 * aligned and overlaps nothing, the block and chunk hints agree with the map
 * after every step, and an unaligned request fails only when the model has
 * no free run for it.
 */
TEST_F(Percpu, HintsNeverHideFreeSpace)
{
	embed(2);
	pcpu_chunk *dyn = host_pcpu_first_chunk();
	const int start = (int)((char *)host_pcpu_base(dyn) - (char *)pcpu_base_addr) +
			  host_pcpu_start_offset(dyn);
	const int bytes = 24500;
	std::vector<int> owner(bytes / 4, -1);
	struct Live {
		void *p;
		int off, len;
	};
	std::vector<Live> live;
	std::mt19937 rng(7);

	auto fits = [&](int len, int align) {
		for (int o = 0; o + len <= bytes; o++) {
			if ((start + o) % align)
				continue;
			bool free = true;
			for (int i = o / 4; i < (o + len) / 4 && free; i++)
				free = owner[i] < 0;
			if (free)
				return true;
		}
		return false;
	};

	for (int step = 0; step < 3000; step++) {
		if (live.empty() || rng() % 3) {
			int len = 4 << (rng() % 10);
			len = std::min(len, 4 * (int)(1 + rng() % 512));
			int align = rng() % 2 ? 4 : 4 << (rng() % 9);
			void *p = __alloc_percpu_gfp(len, align, GFP_ATOMIC);
			if (!p) {
				/*
				 * The chunk is passed over when its largest run cannot hold
				 * the request after aligning that run's start, so only
				 * unaligned requests must find every fit.
				 */
				if (align == 4 && fits(len, align)) {
					host_log_clear();
					host_pcpu_dump(dyn);
					FAIL() << "step " << step << " len " << len << plain_log(host_log());
				}
				continue;
			}
			int off = (int)((char *)p - __per_cpu_start) - start;
			ASSERT_EQ((start + off) % align, 0) << step;
			ASSERT_GE(off, 0);
			ASSERT_LE(off + len, bytes);
			for (int i = off / 4; i < (off + len) / 4; i++) {
				ASSERT_LT(owner[i], 0) << "overlap at step " << step;
				owner[i] = step;
			}
			live.push_back({ p, off, len });
		} else {
			size_t k = rng() % live.size();
			free_percpu(live[k].p);
			for (int i = live[k].off / 4; i < (live[k].off + live[k].len) / 4; i++)
				owner[i] = -1;
			live.erase(live.begin() + k);
		}
		int used = 0;
		for (int o : owner)
			used += o >= 0;
		ASSERT_EQ(host_pcpu_free_bytes(dyn), bytes - 4 * used) << step;
		ASSERT_EQ(host_pcpu_check_hints(dyn), -1) << "step " << step << plain_log(host_log());
	}
	for (auto &l : live)
		free_percpu(l.p);
}

TEST_F(Percpu, RunTimeChunksArePopulatedAsTheyAreUsed)
{
	embed(2);
	host_pcpu_set_async(true);
	unsigned long pages0 = host_pages_used();

	/* Too large for the first chunk: a chunk in the vmalloc space, 8 pages touched. */
	char *a = (char *)__alloc_percpu(32768, 4096);
	ASSERT_NE(a, nullptr);
	/* 8 pages for each CPU, and perhaps a page table for the new range. */
	EXPECT_GE(host_pages_used() - pages0, 2u * 8);
	EXPECT_LE(host_pages_used() - pages0, 2u * 8 + 1);
	for (unsigned cpu = 0; cpu < 2; cpu++) {
		char *c = copy(a, cpu);
		EXPECT_EQ(c[0], 0);
		EXPECT_EQ(c[32767], 0);
		std::memset(c, 'a' + cpu, 32768);
		EXPECT_EQ(per_cpu_ptr_to_phys(c) & 0xfff, 0u);
	}
	EXPECT_EQ(copy(a, 0)[100], 'a');
	EXPECT_EQ(copy(a, 1)[100], 'b');

	char *b = (char *)__alloc_percpu(32768, 4096); /* the same chunk's other half */
	long blocks0 = host_kmalloc_live();
	char *c = (char *)__alloc_percpu(32768, 4096); /* a second chunk */
	long chunk_blocks = host_kmalloc_live() - blocks0;
	ASSERT_NE(b, nullptr);
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(b - a, 32768);
	EXPECT_GE(chunk_blocks, 4); /* the record, its maps, its areas */

	/* A chunk empties while another is wholly free: the worker returns one. */
	free_percpu(c);
	EXPECT_EQ(host_workqueue_pending(), 0);
	free_percpu(a);
	free_percpu(b);
	EXPECT_EQ(host_workqueue_pending(), 1);
	unsigned long before = host_pages_used();
	host_workqueue_pump(10);
	unsigned long returned = before - host_pages_used();
	EXPECT_TRUE(returned == 2u * 8 || returned == 2u * 16) << returned;
	/* The destroyed chunk's record, maps and areas are all freed. */
	vm_unmap_aliases();
	host_rcu_grace_period();
	EXPECT_EQ(host_kmalloc_live(), blocks0);
	EXPECT_EQ(host_warnings(), 0);
	host_pcpu_set_async(false);

	/* So are the kept chunk's, and its pages, when the allocator is reset. */
	before = host_pages_used();
	host_pcpu_reset();
	vm_unmap_aliases();
	host_rcu_grace_period();
	EXPECT_EQ(host_kmalloc_live(), blocks0 - chunk_blocks);
	EXPECT_EQ(before - host_pages_used(), 2u * (16 + 8) - returned);
}

/*
 * A run-time chunk whose unit crosses a 2 MiB boundary needs a second page
 * table part-way through that unit's mapping. Whichever allocation fails,
 * the population leaves no page mapped and no page taken.
 */
TEST_F(Percpu, FailedPopulationLeavesNothingMapped)
{
	embed(2);
	const unsigned long pmd = 2ul << 20;
	const int unit_pages = host_pcpu_unit_size() / (int)PAGE;
	std::vector<pcpu_chunk *> made;
	pcpu_chunk *cross = nullptr;
	for (int i = 0; i < 64 && !cross; i++) {
		pcpu_chunk *c = pcpu_create_chunk(GFP_KERNEL);
		ASSERT_NE(c, nullptr);
		made.push_back(c);
		for (unsigned cpu = 0; cpu < 2; cpu++) {
			unsigned long s = (unsigned long)host_pcpu_base(c) + host_pcpu_unit_offset(cpu);
			if (s / pmd != (s + unit_pages * PAGE - 1) / pmd)
				cross = c;
		}
	}
	ASSERT_NE(cross, nullptr);

	for (int n = 0;; n++) {
		unsigned long before = host_pages_used();
		host_pages_fail_after(n);
		int err = pcpu_populate_chunk(cross, 0, unit_pages, GFP_KERNEL);
		host_pages_fail_after(-1);
		if (!err) {
			pcpu_depopulate_chunk(cross, 0, unit_pages);
			break;
		}
		for (unsigned cpu = 0; cpu < 2; cpu++)
			for (int pg = 0; pg < unit_pages; pg++) {
				char *a = (char *)host_pcpu_base(cross) + host_pcpu_unit_offset(cpu) + pg * PAGE;
				ASSERT_EQ(vmalloc_to_page(a), nullptr) << n << " " << cpu << " " << pg;
			}
		/* Page tables stay once made; every data page is given back. */
		EXPECT_LE(host_pages_used() - before, 2u) << n;
	}
	for (pcpu_chunk *c : made)
		pcpu_destroy_chunk(c);
}

TEST_F(Percpu, AtomicFailureAsksForPopulatedPages)
{
	embed(2);
	host_pcpu_set_async(true);

	/* Fill the first chunk's dynamic part; atomic requests cannot make chunks. */
	std::vector<void *> all;
	for (void *p; (p = __alloc_percpu_gfp(PAGE, PAGE, GFP_ATOMIC));)
		all.push_back(p);
	EXPECT_TRUE(host_pcpu_atomic_failed());
	EXPECT_EQ(host_workqueue_pending(), 1);
	host_workqueue_pump(10);
	EXPECT_FALSE(host_pcpu_atomic_failed());
	/* The worker made a chunk and populated 4 empty pages of it. */
	EXPECT_GE(host_pcpu_empty_pop_pages(), 4);
	void *p = __alloc_percpu_gfp(PAGE, PAGE, GFP_ATOMIC);
	EXPECT_NE(p, nullptr);
	free_percpu(p);
	for (void *q : all)
		free_percpu(q);
	host_workqueue_pump(10);
	host_pcpu_set_async(false);
}

/* The variable operations act on the running CPU's copy and on no other. */
TEST(PercpuVariables, OperationsTouchOnlyTheRunningCpusCopy)
{
	host_percpu_var_setup(2);
	host_this_cpu_inc();
	host_this_cpu_add(4);
	EXPECT_EQ(host_this_cpu_read(), 5);
	EXPECT_EQ(host_this_cpu_add_return(10), 15);
	EXPECT_EQ(host_get_put_cpu_var(), 16);
	EXPECT_EQ(host_this_cpu_xchg(7), 0);
	EXPECT_EQ(host_this_cpu_cmpxchg(6, 9), 7); /* no match: unchanged */
	EXPECT_EQ(host_this_cpu_cmpxchg(7, 9), 7);
	EXPECT_EQ(host_percpu_word(2), 9);
	EXPECT_EQ(host_percpu_count(2), 16);
	for (unsigned cpu : { 0u, 1u, 3u, 7u }) {
		EXPECT_EQ(host_percpu_count(cpu), 0) << cpu;
		EXPECT_EQ(host_percpu_word(cpu), 0) << cpu;
	}

	/* Another CPU, another copy. */
	host_percpu_run_as(5);
	EXPECT_EQ(host_this_cpu_read(), 0);
	host_raw_cpu_write(-1);
	EXPECT_EQ(host_percpu_word(5), -1);
	EXPECT_EQ(host_percpu_word(2), 9);
	host_percpu_var_teardown();
}

} // namespace
