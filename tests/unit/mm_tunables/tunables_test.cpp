// The vm tunables of the allocators (/proc/sys/vm) through their handlers,
// the per-CPU list sizing they drive, and the commit accounting with its
// overcommit policy.
#include <string>

#include "page_fx.h"

struct ctl_table;
typedef int proc_handler_t(ctl_table *ctl, int write, void *buffer, size_t *lenp, int64_t *ppos);
struct ctl_table {
	const char *procname;
	void *data;
	int maxlen;
	unsigned short mode;
	ctl_table *child;
	proc_handler_t *proc_handler;
	void *poll;
	void *extra1;
	void *extra2;
};

extern "C" {
ctl_table *test_sysctl_lookup(const char *path);
int vm_sysctl_init(void);
void mmap_init(void);
int __vm_enough_memory(void *mm, long pages, int cap_sys_admin);
unsigned long vm_commit_limit(void);
unsigned long vm_memory_committed(void);
int init_user_reserve(void);
int init_admin_reserve(void);
void zone_pcp_update(struct zone *zone);
int tx_pcp_high(int z);
int tx_pcp_batch(int z);
void tx_set_free_pages(long n);
void tx_committed_reset(void);
long long tx_committed(void);
int *tx_overcommit_memory(void);
int *tx_overcommit_ratio(void);
unsigned long *tx_overcommit_kbytes(void);
unsigned long *tx_user_reserve(void);
unsigned long *tx_admin_reserve(void);
int *tx_stat_interval(void);
int *tx_user_min_free_kbytes(void);
int *tx_watermark_scale_factor(void);
int *tx_percpu_pagelist_fraction(void);
}

namespace {

constexpr int X_EINVAL = 22, X_ENOMEM = 12;
constexpr unsigned long kPages = 65536; // 256 MiB, all in the DMA zone

ctl_table *vm(const char *name)
{
	static bool registered = [] {
		mmap_init();
		return vm_sysctl_init() == 0;
	}();
	EXPECT_TRUE(registered);
	ctl_table *t = test_sysctl_lookup((std::string("vm/") + name).c_str());
	EXPECT_NE(nullptr, t) << name;
	return t;
}

std::string get(const char *name)
{
	ctl_table *t = vm(name);
	char buf[128] = {};
	size_t len = sizeof(buf);
	int64_t pos = 0;
	EXPECT_EQ(0, t->proc_handler(t, 0, buf, &len, &pos));
	return std::string(buf, len);
}

int put(const char *name, const std::string &text)
{
	ctl_table *t = vm(name);
	std::string copy = text;
	size_t len = copy.size();
	int64_t pos = 0;
	return t->proc_handler(t, 1, copy.data(), &len, &pos);
}

class Tunables : public ::testing::Test {
protected:
	static Ram &ram()
	{
		static Ram r(kPages);
		return r;
	}
	void SetUp() override
	{
		fx_boot(ram().base(), kPages, 0, 0);
		*fx_min_free_kbytes() = 1024;
		*tx_user_min_free_kbytes() = -1;
		*tx_watermark_scale_factor() = 10;
		*tx_percpu_pagelist_fraction() = 0;
		int defaults[4] = {256, 32, 0, 0};
		memcpy(fx_lowmem_reserve_ratio(), defaults, sizeof(defaults));
		setup_per_zone_wmarks();
		setup_per_zone_lowmem_reserve();
	}
};

TEST_F(Tunables, EntriesAreRegisteredUnderVmWithMode0644)
{
	for (const char *name : {"min_free_kbytes", "watermark_scale_factor", "lowmem_reserve_ratio",
				 "percpu_pagelist_fraction", "stat_interval", "overcommit_memory",
				 "overcommit_ratio", "overcommit_kbytes", "user_reserve_kbytes",
				 "admin_reserve_kbytes"}) {
		ctl_table *t = vm(name);
		ASSERT_NE(nullptr, t);
		EXPECT_EQ(0644, t->mode) << name;
	}
}

TEST_F(Tunables, RefusedWritesKeepTheValue)
{
	const struct {
		const char *name, *text, *before;
	} rows[] = {
		{"min_free_kbytes", "-1", "1024\n"},
		{"watermark_scale_factor", "0", "10\n"},
		{"watermark_scale_factor", "1001", "10\n"},
		{"percpu_pagelist_fraction", "5", "0\n"},
		{"percpu_pagelist_fraction", "1", "0\n"},
		{"percpu_pagelist_fraction", "-1", "0\n"},
		{"lowmem_reserve_ratio", "x 128", "256\t32\t0\t0\n"},
		{"overcommit_memory", "3", "0\n"},
	};
	for (const auto &r : rows) {
		EXPECT_EQ(-X_EINVAL, put(r.name, r.text)) << r.name << " " << r.text;
		EXPECT_EQ(r.before, get(r.name)) << r.name << " " << r.text;
	}
}

TEST_F(Tunables, MinFreeKbytesRecordsTheUserValueAndRecomputesWatermarks)
{
	// 2048 KiB = 512 pages, all low memory in the DMA zone: min 512, gap
	// max(128, 65536 x 10 / 10000 = 65) = 128.
	ASSERT_EQ(0, put("min_free_kbytes", "2048"));
	EXPECT_EQ(2048, *tx_user_min_free_kbytes());
	unsigned long managed = fx_managed(pg::DMA);
	unsigned long min = 512UL * managed / managed;
	unsigned long gap = std::max(min / 4, managed * 10 / 10000);
	EXPECT_EQ(min, fx_watermark(pg::DMA, pg::WMARK_MIN));
	EXPECT_EQ(min + gap, fx_watermark(pg::DMA, pg::WMARK_LOW));
	EXPECT_EQ(min + 2 * gap, fx_watermark(pg::DMA, pg::WMARK_HIGH));

	ASSERT_EQ(0, put("watermark_scale_factor", "1000"));
	gap = std::max(min / 4, managed * 1000 / 10000);
	EXPECT_EQ(min + gap, fx_watermark(pg::DMA, pg::WMARK_LOW));
}

TEST_F(Tunables, LowmemReserveRatioRecomputesOnEveryAccess)
{
	// A Normal zone above the DMA zone: its requests leave managed/256 in DMA.
	fx_set_managed(pg::NORMAL, 25600);
	get("lowmem_reserve_ratio");
	EXPECT_EQ(100, fx_lowmem_reserve(pg::DMA, pg::NORMAL));

	ASSERT_EQ(0, put("lowmem_reserve_ratio", "0 32 0 0"));
	EXPECT_EQ(0, fx_lowmem_reserve(pg::DMA, pg::NORMAL));
	EXPECT_EQ("0\t32\t0\t0\n", get("lowmem_reserve_ratio"));

	// A negative ratio is accepted and stored as 0 (no reserve).
	ASSERT_EQ(0, put("lowmem_reserve_ratio", "-5 32 0 0"));
	EXPECT_EQ("0\t32\t0\t0\n", get("lowmem_reserve_ratio"));
	fx_set_managed(pg::NORMAL, 0);
}

TEST_F(Tunables, PagelistFractionSizesEveryPageset)
{
	int high0, batch0;
	fx_pcp_default(pg::DMA, &high0, &batch0);

	// 65536 managed pages / 8 (less the memory map) and batch capped at 96.
	ASSERT_EQ(0, put("percpu_pagelist_fraction", "8"));
	EXPECT_EQ((int)(fx_managed(pg::DMA) / 8), tx_pcp_high(pg::DMA));
	EXPECT_EQ(96, tx_pcp_batch(pg::DMA));

	ASSERT_EQ(0, put("percpu_pagelist_fraction", "0"));
	EXPECT_EQ(high0, tx_pcp_high(pg::DMA));
	EXPECT_EQ(batch0, tx_pcp_batch(pg::DMA));
	EXPECT_EQ(6 * batch0, high0);
}

TEST_F(Tunables, ZonePcpUpdateAppliesTheCurrentSizing)
{
	*tx_percpu_pagelist_fraction() = 16;
	zone_pcp_update(fx_zone(pg::DMA));
	EXPECT_EQ((int)(fx_managed(pg::DMA) / 16), tx_pcp_high(pg::DMA));
	*tx_percpu_pagelist_fraction() = 0;
	zone_pcp_update(fx_zone(pg::DMA));
}

TEST_F(Tunables, StatIntervalIsSecondsOverJiffies)
{
	EXPECT_EQ("1\n", get("stat_interval"));
	ASSERT_EQ(0, put("stat_interval", "3"));
	EXPECT_EQ(750, *tx_stat_interval());
	*tx_stat_interval() = 250;
}

TEST_F(Tunables, OvercommitRatioAndKbytesExcludeEachOther)
{
	ASSERT_EQ(0, put("overcommit_kbytes", "4096"));
	EXPECT_EQ(0, *tx_overcommit_ratio());
	EXPECT_EQ("0\n", get("overcommit_ratio"));
	EXPECT_EQ(1024UL, vm_commit_limit());

	ASSERT_EQ(0, put("overcommit_ratio", "50"));
	EXPECT_EQ(0UL, *tx_overcommit_kbytes());
	EXPECT_EQ(fx_totalram() / 2, vm_commit_limit());

	// A refused write leaves the companion alone.
	ASSERT_EQ(0, put("overcommit_kbytes", "4096"));
	EXPECT_EQ(-X_EINVAL, put("overcommit_ratio", "x"));
	EXPECT_EQ(4096UL, *tx_overcommit_kbytes());
	ASSERT_EQ(0, put("overcommit_ratio", "50"));
}

class Commit : public Tunables {
protected:
	void SetUp() override
	{
		Tunables::SetUp();
		vm("overcommit_memory"); // sets the counter up once
		tx_committed_reset();
		*tx_overcommit_ratio() = 50;
		*tx_overcommit_kbytes() = 0;
		*tx_admin_reserve() = 8192;
		*tx_user_reserve() = 131072;
	}
	void TearDown() override { *tx_overcommit_memory() = 0; }
};

TEST_F(Commit, NeverModeStopsAtTheLimitLessTheReserves)
{
	*tx_overcommit_memory() = 2;
	long limit = (long)vm_commit_limit();
	ASSERT_EQ((long)fx_totalram() / 2, limit);

	// Charges of a batch (32) or more reach the shared total at once, so
	// the check sees them exactly. An administrator may charge up to the
	// limit itself.
	EXPECT_EQ(0, __vm_enough_memory(nullptr, limit - 32, 1));
	EXPECT_EQ(-X_ENOMEM, __vm_enough_memory(nullptr, 32, 1));
	EXPECT_EQ((long long)limit - 32, tx_committed());
	tx_committed_reset();

	// Others stop short of the administrators' 8 MiB (2048 pages).
	long others = limit - 2048;
	EXPECT_EQ(-X_ENOMEM, __vm_enough_memory(nullptr, others, 0));
	EXPECT_EQ(0, __vm_enough_memory(nullptr, others - 32, 0));
	EXPECT_EQ(-X_ENOMEM, __vm_enough_memory(nullptr, 32, 0));
	EXPECT_EQ((unsigned long)others - 32, vm_memory_committed());
}

TEST_F(Commit, AlwaysModeChargesWithoutAsking)
{
	*tx_overcommit_memory() = 1;
	EXPECT_EQ(0, __vm_enough_memory(nullptr, 10 * (long)kPages, 0));
	EXPECT_EQ(10LL * kPages, tx_committed());
}

TEST_F(Commit, GuessModeWeighsFreeMemoryAgainstTheReserves)
{
	*tx_overcommit_memory() = 0;
	unsigned long reserve = fx_totalreserve();
	tx_set_free_pages((long)reserve + 5000);
	// free - totalreserve = 5000; without the capability less 2048.
	EXPECT_EQ(0, __vm_enough_memory(nullptr, 4999, 1));
	EXPECT_EQ(-X_ENOMEM, __vm_enough_memory(nullptr, 5000, 1));
	EXPECT_EQ(0, __vm_enough_memory(nullptr, 2951, 0));
	EXPECT_EQ(-X_ENOMEM, __vm_enough_memory(nullptr, 2952, 0));
	EXPECT_EQ(4999LL + 2951, tx_committed());

	tx_set_free_pages((long)reserve);
	EXPECT_EQ(-X_ENOMEM, __vm_enough_memory(nullptr, 1, 1));
}

TEST_F(Commit, BootReservesAreAThirtySecondOfFreeMemoryCapped)
{
	const struct {
		long free_pages;
		unsigned long user, admin;
	} rows[] = {
		{65536, 8192, 8192},           // 256 MiB free: 8 MiB, both
		{16384, 2048, 2048},           // 64 MiB free
		{8L << 20, 131072, 8192},      // 32 GiB worth: the caps
	};
	for (const auto &r : rows) {
		tx_set_free_pages(r.free_pages);
		init_user_reserve();
		init_admin_reserve();
		EXPECT_EQ(r.user, *tx_user_reserve()) << r.free_pages;
		EXPECT_EQ(r.admin, *tx_admin_reserve()) << r.free_pages;
	}
}

} // namespace
