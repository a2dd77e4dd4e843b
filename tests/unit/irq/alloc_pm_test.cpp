// Descriptor allocation: nr_irqs grows only with a run that was allocated,
// and the dynamic search starts at the architecture's lower bound. The
// suspend bookkeeping of a line's actions: depths per request flag, and a
// warning for a shared line whose users disagree.
#include <gtest/gtest.h>

#include "irq_host.h"

extern "C" {
int kpm_alloc_at(int irq, unsigned int from, unsigned int cnt, const unsigned long *masks);
unsigned int kpm_lower_bound(unsigned int from);
void kpm_depths(unsigned int irq, unsigned int out[4]);
int kpm_request(unsigned int irq, unsigned long flags, int cookie);
void kpm_free(unsigned int irq, int cookie);
void host_kmalloc_fail(int skip, int n);
}

namespace {

TEST(AllocDescs, FailedRunsLeaveNrIrqsAlone)
{
	const unsigned long empty[2] = {1, 0}, full[2] = {1, 1};
	struct {
		const char *what;
		const unsigned long *masks;
		int fail_allocs; /* kmalloc failures, after one success */
		int ret;
	} cases[] = {
		{"an empty mask", empty, 0, E_INVAL},
		{"the second descriptor's memory", nullptr, 1, E_NOMEM},
		{"past the number limit", nullptr, 0, E_NOMEM},
	};

	kt_reset();
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		int nr = kt_nr_irqs();
		bool at_limit = c.ret == E_NOMEM && !c.fail_allocs;
		int at = at_limit ? 8212 - 1 : nr + 10;
		if (c.fail_allocs)
			host_kmalloc_fail(2, c.fail_allocs); /* descriptor and counters of the first succeed */
		/* At the limit a dynamic search: no run of two fits above 8211. */
		EXPECT_EQ(kpm_alloc_at(at_limit ? -1 : at, (unsigned)at, 2, c.masks), c.ret);
		host_kmalloc_fail(0, 0);
		EXPECT_EQ(kt_nr_irqs(), nr);
		EXPECT_FALSE(kt_desc_exists((unsigned)at));
		EXPECT_FALSE(kt_desc_exists((unsigned)at + 1));
	}

	int nr = kt_nr_irqs();
	ASSERT_EQ(kpm_alloc_at(nr + 10, (unsigned)nr + 10, 2, full), nr + 10);
	EXPECT_EQ(kt_nr_irqs(), nr + 12);
	kt_free_descs((unsigned)nr + 10, 2);
	EXPECT_EQ(kt_nr_irqs(), nr + 12); /* never shrinks */
}

TEST(AllocDescs, DynamicSearchStartsAtTheLowerBound)
{
	kt_reset();
	for (unsigned int from : {1u, 40u, 300u})
		EXPECT_EQ(kpm_lower_bound(from), from);
	int virq = kpm_alloc_at(-1, 300, 1, nullptr);
	EXPECT_GE(virq, 300);
	kt_free_descs((unsigned)virq, 1);
}

constexpr unsigned long NO_SUSPEND = 0x4000, FORCE_RESUME = 0x8000, COND_SUSPEND = 0x40000;

TEST(SuspendDepths, CountedPerFlagAndCheckedOnSharedLines)
{
	struct {
		const char *what;
		unsigned long first, second;
		unsigned int depths[4]; /* actions, force resume, no suspend, cond suspend */
		int warnings;
	} cases[] = {
		{"plain", 0, 0, {2, 0, 0, 0}, 0},
		{"both force resume", FORCE_RESUME, FORCE_RESUME, {2, 2, 0, 0}, 0},
		{"one forces resume", FORCE_RESUME, 0, {2, 1, 0, 0}, 1},
		{"no suspend and conditional", NO_SUSPEND, COND_SUSPEND, {2, 0, 1, 1}, 0},
		{"no suspend beside a suspending user", NO_SUSPEND, 0, {2, 0, 1, 0}, 1},
	};

	kt_reset();
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		int irq = kt_line(KT_LEVEL, 0, false, false);
		ASSERT_GT(irq, 0);
		host_warnings_clear();
		ASSERT_EQ(kpm_request((unsigned)irq, IRQ_REQ_SHARED | c.first, 0), 0);
		ASSERT_EQ(kpm_request((unsigned)irq, IRQ_REQ_SHARED | c.second, 1), 0);
		unsigned int d[4];
		kpm_depths((unsigned)irq, d);
		for (int i = 0; i < 4; i++)
			EXPECT_EQ(d[i], c.depths[i]) << "depth " << i;
		EXPECT_EQ(host_warnings(), c.warnings);
		kpm_free((unsigned)irq, 1);
		kpm_free((unsigned)irq, 0);
		kpm_depths((unsigned)irq, d);
		for (int i = 0; i < 4; i++)
			EXPECT_EQ(d[i], 0u) << "after free, depth " << i;
	}
}

} // namespace
