// Page-mapping queries over pages of the host machine, and the node
// variants of the boot allocator once the object allocator is up.
#include <cstdlib>
#include <cstring>

#include "page_fx.h"

extern "C" {
void qx_set_mapping(struct page *page, unsigned long word);
void qx_set_mapcount(struct page *page, int v);
void qx_set_compound_mapcount(struct page *head, int v);
void qx_set_huge(struct page *head);
extern bool qx_slab_up;
void host_kmalloc_fail_next(int n);
void kfree(const void *p);

void *page_mapping(struct page *page);
void *page_mapping_file(struct page *page);
void *page_rmapping(struct page *page);
void *page_anon_vma(struct page *page);
bool page_mapped(struct page *page);

struct pglist_data;
extern struct pglist_data contig_page_data;
void *__alloc_bootmem_node(pglist_data *pgdat, unsigned long size, unsigned long align,
			   unsigned long goal);
void *__alloc_bootmem_node_high(pglist_data *pgdat, unsigned long size, unsigned long align,
				unsigned long goal);
void *__alloc_bootmem_low_node(pglist_data *pgdat, unsigned long size, unsigned long align,
			       unsigned long goal);
void *__alloc_bootmem_node_nopanic(pglist_data *pgdat, unsigned long size, unsigned long align,
				   unsigned long goal);
void *__alloc_bootmem_nopanic(unsigned long size, unsigned long align, unsigned long goal);
void *__alloc_bootmem_low_nopanic(unsigned long size, unsigned long align, unsigned long goal);
}

using namespace pg;

namespace {

constexpr unsigned long PG_swapcache = 1ul << 9, PG_swapbacked = 1ul << 18;

class PageQueries : public ::testing::Test {
protected:
	Ram ram{4096};
	void SetUp() override { fx_boot(ram.base(), 4096, 0, 0); }
};

TEST_F(PageQueries, MappingWordByOwner)
{
	const struct {
		const char *what;
		unsigned long flags, word;
		unsigned long mapping, file, rmapping, anon;
	} rows[] = {
		{"file", 0, 0x1000, 0x1000, 0x1000, 0x1000, 0},
		{"anonymous", 0, 0x2001, 0, 0, 0x2000, 0x2000},
		{"special owner (bits 0 and 1)", 0, 0x3003, 0, 0, 0x3000, 0},
		{"bit 1 alone", 0, 0x4002, 0x4000, 0x4000, 0x4000, 0},
		{"slab", PG_slab, 0x5000, 0, 0, 0x5000, 0},
		{"swap cache", PG_swapcache | PG_swapbacked, 0x6001, 0, 0, 0x6000, 0x6000},
	};
	unsigned long i = 100;
	for (const auto &r : rows) {
		SCOPED_TRACE(r.what);
		struct page *p = fx_page(i++);
		*fx_flags(p) |= r.flags;
		qx_set_mapping(p, r.word);
		EXPECT_EQ((unsigned long)page_mapping(p), r.mapping);
		EXPECT_EQ((unsigned long)page_mapping_file(p), r.file);
		EXPECT_EQ((unsigned long)page_rmapping(p), r.rmapping);
		EXPECT_EQ((unsigned long)page_anon_vma(p), r.anon);
	}
}

TEST_F(PageQueries, TailPagesAnswerForTheirHead)
{
	struct page *head = __alloc_pages_nodemask(GFP_KERNEL | COMP, 2, 0, nullptr);
	ASSERT_NE(head, nullptr);
	struct page *tail = fx_page(fx_index(head) + 3);
	qx_set_mapping(head, 0x7001);
	EXPECT_EQ((unsigned long)page_rmapping(tail), 0x7000u);
	EXPECT_EQ((unsigned long)page_anon_vma(tail), 0x7000u);
	EXPECT_EQ(page_mapping(tail), nullptr);
	qx_set_mapping(head, 0x8000);
	EXPECT_EQ((unsigned long)page_mapping(tail), 0x8000u);
	EXPECT_EQ(page_anon_vma(tail), nullptr);
	*fx_flags(head) |= PG_slab;
	EXPECT_EQ(page_mapping(tail), nullptr);
}

TEST_F(PageQueries, MappedByOwnOrAnySubpageCount)
{
	struct page *single = fx_page(200);
	EXPECT_FALSE(page_mapped(single));
	qx_set_mapcount(single, 0);
	EXPECT_TRUE(page_mapped(single));

	struct page *head = __alloc_pages_nodemask(GFP_KERNEL | COMP, 2, 0, nullptr);
	ASSERT_NE(head, nullptr);
	struct page *last = fx_page(fx_index(head) + 3);
	EXPECT_FALSE(page_mapped(head));
	EXPECT_FALSE(page_mapped(last));
	qx_set_mapcount(last, 0); // one subpage mapped by a small entry
	EXPECT_TRUE(page_mapped(head));
	qx_set_mapcount(last, -1);
	qx_set_compound_mapcount(head, 0); // mapped as a whole
	EXPECT_TRUE(page_mapped(last));
	qx_set_compound_mapcount(head, -1);
	// A huge-pool page counts only as a whole.
	qx_set_huge(head);
	qx_set_mapcount(last, 0);
	EXPECT_FALSE(page_mapped(head));
	qx_set_compound_mapcount(head, 0);
	EXPECT_TRUE(page_mapped(head));
}

// After the object allocator is up the node variants take kmalloc memory;
// when that fails they stop the kernel, the _nopanic forms give NULL.
class BootmemAfterSlab : public PageQueries {
protected:
	void SetUp() override
	{
		PageQueries::SetUp();
		setenv("NORVA_TEST_VERBOSE", "1", 1);
		qx_slab_up = true;
	}
	void TearDown() override
	{
		qx_slab_up = false;
		host_kmalloc_fail_next(0);
	}
};

TEST_F(BootmemAfterSlab, NodeVariantsPanicWhenKmallocFails)
{
	using fn = void *(pglist_data *, unsigned long, unsigned long, unsigned long);
	for (fn *f : {__alloc_bootmem_node, __alloc_bootmem_node_high, __alloc_bootmem_low_node}) {
		char *p = (char *)f(&contig_page_data, 200, 64, 0);
		ASSERT_NE(p, nullptr);
		for (int i = 0; i < 200; i++)
			ASSERT_EQ(p[i], 0) << i;
		kfree(p);
		EXPECT_DEATH(
			{
				host_kmalloc_fail_next(1);
				f(&contig_page_data, 200, 64, 0);
			},
			"bootmem alloc of 200 bytes failed!(.|\n)*Kernel panic - not syncing: Out of memory");
	}
}

TEST_F(BootmemAfterSlab, NopanicVariantsReturnNull)
{
	host_kmalloc_fail_next(3);
	EXPECT_EQ(__alloc_bootmem_node_nopanic(&contig_page_data, 200, 64, 0), nullptr);
	EXPECT_EQ(__alloc_bootmem_nopanic(200, 64, 0), nullptr);
	EXPECT_EQ(__alloc_bootmem_low_nopanic(200, 64, 0), nullptr);
}

} // namespace
