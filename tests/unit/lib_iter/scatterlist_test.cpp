// Scatterlists: chained tables, walking, mapping iteration, buffer copies,
// tables from pages, fresh-page lists and splitting.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host.h"
#include "page_arena.h"
#include "sg_types.h"

namespace {

class Sg : public ::testing::Test {
protected:
	void SetUp() override
	{
		host_arena_init();
		kmalloc_live_ = host_kmalloc_live();
	}
	void TearDown() override
	{
		EXPECT_EQ(host_arena_live_pages(), 0) << "pages leaked";
		EXPECT_EQ(host_arena_live_maps(), 0) << "mappings leaked";
		EXPECT_EQ(host_kmalloc_live(), kmalloc_live_) << "blocks leaked";
	}
	long kmalloc_live_;
};

TEST_F(Sg, TableChainsAtOnePage)
{
	sg_table t;
	ASSERT_EQ(sg_alloc_table(&t, 128, kGfpKernel), 0);
	EXPECT_EQ(t.orig_nents, 128u);
	EXPECT_EQ(t.nents, 128u);
	EXPECT_EQ(host_arena_live_pages(), 1) << "128 entries take one page";
	EXPECT_TRUE(sg_is_last(&t.sgl[127]));
	EXPECT_EQ(sg_nents(t.sgl), 128);
	sg_free_table(&t);
	EXPECT_EQ(t.sgl, nullptr);

	ASSERT_EQ(sg_alloc_table(&t, 129, kGfpKernel), 0);
	EXPECT_EQ(t.orig_nents, 129u);
	EXPECT_TRUE(sg_is_chain(&t.sgl[127]));
	EXPECT_EQ(t.sgl[127].length, 0u);
	EXPECT_EQ(sg_nents(t.sgl), 129) << "links are not counted";
	scatterlist *second = (scatterlist *)(t.sgl[127].page_link & ~3ul);
	EXPECT_EQ(sg_next(&t.sgl[126]), second);
	EXPECT_TRUE(sg_is_last(&second[1]));
	EXPECT_EQ(sg_last(t.sgl, 129), &second[1]);
	EXPECT_EQ(host_arena_live_pages(), 1);
	EXPECT_EQ(host_kmalloc_live(), kmalloc_live_ + 1) << "the 2-entry array is a small block";
	sg_free_table(&t);

	// 128 * 3 - 2 fragments fill three arrays exactly (127 + 127 + 128).
	ASSERT_EQ(sg_alloc_table(&t, 382, kGfpKernel), 0);
	EXPECT_EQ(host_arena_live_pages(), 3);
	EXPECT_EQ(sg_nents(t.sgl), 382);
	sg_free_table(&t);
	EXPECT_EQ(sg_alloc_table(&t, 0, kGfpKernel), -EINVAL);
}

scatterlist *fail_second_alloc(unsigned int n, unsigned int gfp)
{
	static int calls;
	if (n == 128)
		calls = 0;
	if (++calls > 1)
		return nullptr;
	return (scatterlist *)host_arena_base(); // freed by the matching free below
}
void no_free(scatterlist *, unsigned int) {}

TEST_F(Sg, FailedSecondArrayCountsTheFirstWhole)
{
	sg_table t;
	EXPECT_EQ(__sg_alloc_table(&t, 200, 128, nullptr, kGfpKernel, fail_second_alloc), -ENOMEM);
	EXPECT_EQ(t.orig_nents, 128u);
	EXPECT_EQ(t.nents, 128u);
	__sg_free_table(&t, 128, false, no_free);
	EXPECT_EQ(t.orig_nents, 0u);

	// Through sg_alloc_table: the page of the first array goes back.
	host_kmalloc_fail_next(1);
	EXPECT_EQ(sg_alloc_table(&t, 200, kGfpKernel), -ENOMEM);
	EXPECT_EQ(t.sgl, nullptr);
	host_arena_fail_next(1);
	EXPECT_EQ(sg_alloc_table(&t, 128, kGfpKernel), -ENOMEM);
}

TEST_F(Sg, NextStopsAtEndMark)
{
	scatterlist sg[4];
	sg_init_table(sg, 4);
	EXPECT_EQ(sg_next(&sg[0]), &sg[1]);
	sg[1].page_link |= 2;
	EXPECT_EQ(sg_next(&sg[1]), nullptr) << "even though the array goes on";
	EXPECT_EQ(sg_nents(sg), 2);
	EXPECT_EQ(sg_nents(nullptr), 0);
	EXPECT_DEATH(sg_last(sg, 1), "kernel BUG");
}

TEST_F(Sg, NentsForLen)
{
	scatterlist sg[3];
	sg_init_table(sg, 3);
	sg[0].length = 100;
	sg[1].length = 0xFFFFFFFF;
	sg[2].length = 0xFFFFFFFF;
	EXPECT_EQ(sg_nents_for_len(sg, 0), 0);
	EXPECT_EQ(sg_nents_for_len(sg, 100), 1);
	EXPECT_EQ(sg_nents_for_len(sg, 101), 2);
	EXPECT_EQ(sg_nents_for_len(sg, 0x100000000ULL + 99), 2) << "summed in 64 bits";
	EXPECT_EQ(sg_nents_for_len(sg, 0x100000000ULL + 100), 3);
	EXPECT_EQ(sg_nents_for_len(sg, 0x300000000ULL), -EINVAL);
}

TEST_F(Sg, MappingIteratorFollowsOffsetIntoLaterPages)
{
	page *p = host_arena_page(10);
	scatterlist sg;
	sg_init_table(&sg, 1);
	sg.page_link |= (unsigned long)p;
	sg.offset = 5000;
	sg.length = 100;
	sg_mapping_iter m;
	sg_miter_start(&m, &sg, 1, SG_MITER_FROM_SG);
	ASSERT_TRUE(sg_miter_next(&m));
	EXPECT_EQ(m.pg, host_arena_page(11));
	EXPECT_EQ(m.addr, host_arena_base() + 11 * 4096 + 904);
	EXPECT_EQ(m.length, 100u);
	EXPECT_EQ(host_arena_live_maps(), 1);
	m.consumed = 40; // the rest is handed out again
	ASSERT_TRUE(sg_miter_next(&m));
	EXPECT_EQ(m.addr, host_arena_base() + 11 * 4096 + 944);
	EXPECT_EQ(m.length, 60u);
	EXPECT_FALSE(sg_miter_next(&m));
	sg_miter_stop(&m);

	host_warnings_clear();
	sg_miter_start(&m, &sg, 1, SG_MITER_ATOMIC);
	EXPECT_EQ(host_warnings(), 1) << "no direction given";
}

// A list over arena pages: fragments of various offsets and lengths, some
// crossing pages, with a chained second array.
struct Fragments {
	scatterlist a[3], b[3];
	std::vector<unsigned char *> bytes; // every list byte in order
	Fragments()
	{
		struct {
			unsigned frame, offset, length;
		} f[] = {{0, 100, 50}, {2, 4000, 300}, {5, 0, 4096}, {8, 8192 + 7, 10}, {20, 4095, 2}};
		sg_init_table(a, 3);
		sg_init_table(b, 3);
		scatterlist *slots[] = {&a[0], &a[1], &b[0], &b[1], &b[2]};
		a[2].page_link = (unsigned long)b | 1; // chain
		for (int i = 0; i < 5; i++) {
			slots[i]->page_link |= (unsigned long)host_arena_page(f[i].frame);
			slots[i]->offset = f[i].offset;
			slots[i]->length = f[i].length;
			for (unsigned k = 0; k < f[i].length; k++)
				bytes.push_back((unsigned char *)host_arena_base() + f[i].frame * 4096 +
						f[i].offset + k);
		}
	}
};

TEST_F(Sg, CopiesMatchByteModel)
{
	Fragments fr;
	ASSERT_EQ(sg_nents(fr.a), 5);
	size_t total = fr.bytes.size();
	unsigned seed = 99;
	for (int round = 0; round < 300; round++) {
		seed = seed * 1103515245 + 12345;
		size_t skip = (seed >> 8) % (total + 20);
		size_t len = (seed >> 4) % 600;
		std::vector<unsigned char> buf(len), want(len);
		for (size_t i = 0; i < len; i++)
			buf[i] = (unsigned char)(seed + i * 7);
		for (auto *b : fr.bytes)
			*b = 0xEE;
		size_t expect = skip >= total ? 0 : std::min(len, total - skip);
		if (round % 3 == 0) {
			EXPECT_EQ(sg_pcopy_from_buffer(fr.a, 5, buf.data(), len, skip), expect);
			for (size_t i = 0; i < total; i++) {
				bool inside = i >= skip && i < skip + expect;
				ASSERT_EQ(*fr.bytes[i], inside ? buf[i - skip] : 0xEE) << round << " " << i;
			}
		} else if (round % 3 == 1) {
			for (size_t i = 0; i < total; i++)
				*fr.bytes[i] = (unsigned char)(i * 13 + round);
			std::vector<unsigned char> out(len, 0x11);
			EXPECT_EQ(sg_pcopy_to_buffer(fr.a, 5, out.data(), len, skip), expect);
			for (size_t i = 0; i < len; i++)
				ASSERT_EQ(out[i], i < expect ? (unsigned char)((skip + i) * 13 + round) : 0x11);
		} else {
			EXPECT_EQ(sg_zero_buffer(fr.a, 5, len, skip), expect);
			for (size_t i = 0; i < total; i++) {
				bool inside = i >= skip && i < skip + expect;
				ASSERT_EQ(*fr.bytes[i], inside ? 0 : 0xEE);
			}
		}
	}
	// A count smaller than the list limits the walk to those entries.
	std::vector<unsigned char> out(1000);
	EXPECT_EQ(sg_copy_to_buffer(fr.a, 2, out.data(), out.size()), 350u);
	EXPECT_EQ(sg_copy_buffer(fr.a, 5, out.data(), 10, total, true), 0u) << "skip beyond the list";
}

TEST_F(Sg, InitOneAndTablesFromPages)
{
	char *buf = host_arena_base() + 3 * 4096 + 10;
	scatterlist one;
	sg_init_one(&one, buf, 20);
	EXPECT_EQ(sg_page_of(&one), host_arena_page(3));
	EXPECT_EQ(one.offset, 10u);
	EXPECT_EQ(one.length, 20u);
	EXPECT_TRUE(sg_is_last(&one));

	page *pages[6];
	for (int i = 0; i < 4; i++)
		pages[i] = host_arena_page(40 + i);
	sg_table t;
	ASSERT_EQ(__sg_alloc_table_from_pages(&t, pages, 4, 100, 4 * 4096 - 100, 8192, kGfpKernel), 0);
	ASSERT_EQ(t.orig_nents, 2u);
	EXPECT_EQ(sg_page_of(&t.sgl[0]), pages[0]);
	EXPECT_EQ(t.sgl[0].offset, 100u);
	EXPECT_EQ(t.sgl[0].length, 8192u - 100);
	EXPECT_EQ(sg_page_of(&t.sgl[1]), pages[2]);
	EXPECT_EQ(t.sgl[1].offset, 0u);
	EXPECT_EQ(t.sgl[1].length, 8192u);
	sg_free_table(&t);

	// A gap in the frames starts a new entry; the size cuts the last.
	pages[4] = host_arena_page(50);
	pages[5] = host_arena_page(51);
	ASSERT_EQ(__sg_alloc_table_from_pages(&t, pages + 2, 4, 0, 3 * 4096 + 5, 0xFFFFF000, kGfpKernel), 0);
	ASSERT_EQ(t.orig_nents, 2u);
	EXPECT_EQ(t.sgl[0].length, 8192u);
	EXPECT_EQ(sg_page_of(&t.sgl[1]), pages[4]);
	EXPECT_EQ(t.sgl[1].length, 4096u + 5);
	sg_free_table(&t);

	host_warnings_clear();
	EXPECT_EQ(__sg_alloc_table_from_pages(&t, pages, 4, 0, 4096, 1000, kGfpKernel), -EINVAL);
	EXPECT_EQ(__sg_alloc_table_from_pages(&t, pages, 4, 0, 4096, 0, kGfpKernel), -EINVAL);
	EXPECT_EQ(host_warnings(), 2);
	EXPECT_EQ(__sg_alloc_table_from_pages(&t, nullptr, 0, 0, 0, 8192, kGfpKernel), -EINVAL)
		<< "no pages";
}

TEST_F(Sg, FreshPageLists)
{
	unsigned n = 0;
	scatterlist *l = sgl_alloc_order(10000, 0, false, kGfpKernel, &n);
	ASSERT_NE(l, nullptr);
	EXPECT_EQ(n, 3u);
	EXPECT_EQ(l[0].length, 4096u);
	EXPECT_EQ(l[1].length, 4096u);
	EXPECT_EQ(l[2].length, 1808u);
	EXPECT_TRUE(sg_is_last(&l[2]));
	EXPECT_EQ(host_arena_live_pages(), 3);
	sgl_free_order(l, 0);

	l = sgl_alloc_order(10000, 0, true, kGfpKernel, &n);
	ASSERT_NE(l, nullptr);
	EXPECT_EQ(n, 3u);
	EXPECT_FALSE(sg_is_last(&l[2]));
	EXPECT_TRUE(sg_is_last(&l[3])) << "the spare chaining slot";
	EXPECT_EQ(sg_page_of(&l[3]), nullptr);
	sgl_free_order(l, 0);

	l = sgl_alloc_order(20000, 1, false, kGfpKernel, &n);
	ASSERT_NE(l, nullptr);
	EXPECT_EQ(n, 3u);
	EXPECT_EQ(l[2].length, 20000u - 16384);
	EXPECT_EQ(host_arena_live_pages(), 6);
	sgl_free_order(l, 1);
}

TEST_F(Sg, FreshPageListFailureFreesAll)
{
	unsigned n = 77;
	host_arena_fail(2, 1); // the third page fails
	EXPECT_EQ(sgl_alloc_order(10000, 0, false, kGfpKernel, &n), nullptr);
	EXPECT_EQ(n, 77u);
	host_kmalloc_fail_next(1); // the array itself
	EXPECT_EQ(sgl_alloc_order(10000, 0, false, kGfpKernel, &n), nullptr);
	EXPECT_EQ(sgl_alloc_order(~0ULL, 0, false, kGfpKernel, &n), nullptr) << "count overflows";
	for (bool chainable : { false, true })
		EXPECT_EQ(sgl_alloc_order(0, 0, chainable, kGfpKernel, &n), nullptr) << "no length";
	EXPECT_EQ(n, 77u);
}

TEST_F(Sg, SplitBySizes)
{
	scatterlist in[3];
	sg_init_table(in, 3);
	for (int i = 0; i < 3; i++) {
		in[i].page_link |= (unsigned long)host_arena_page(60 + i);
		in[i].length = 4096;
		in[i].dma_address = 0x1000000ULL * (i + 1);
		in[i].dma_length = 4096;
	}
	size_t sizes[] = {6000, 6000};
	scatterlist *out[2];
	int mapped[2];
	ASSERT_EQ(sg_split(in, 3, 0, 2, sizes, out, mapped, kGfpKernel), 0);
	EXPECT_EQ(mapped[0], 2);
	EXPECT_EQ(mapped[1], 2);
	EXPECT_EQ(out[0][0].length, 4096u);
	EXPECT_EQ(out[0][1].length, 1904u);
	EXPECT_TRUE(sg_is_last(&out[0][1]));
	EXPECT_EQ(sg_page_of(&out[1][0]), host_arena_page(61));
	EXPECT_EQ(out[1][0].offset, 1904u);
	EXPECT_EQ(out[1][0].length, 2192u);
	EXPECT_EQ(out[1][1].length, 3808u);
	EXPECT_EQ(out[1][0].dma_address, 0x2000000ULL + 1904);
	EXPECT_EQ(out[1][0].dma_length, 2192u);
	EXPECT_EQ(out[1][1].dma_length, 3808u);
	kfree(out[0]);
	kfree(out[1]);

	// With a skip, three splits of which two share an entry.
	size_t three[] = {100, 200, 4000};
	scatterlist *o3[3];
	ASSERT_EQ(sg_split(in, 0, 4000, 3, three, o3, nullptr, kGfpKernel), 0);
	EXPECT_EQ(o3[0][0].offset, 4000u);
	EXPECT_EQ(o3[0][0].length, 96u);
	EXPECT_EQ(o3[0][1].length, 4u);
	EXPECT_EQ(o3[1][0].offset, 4u);
	EXPECT_EQ(o3[1][0].length, 200u);
	EXPECT_TRUE(sg_is_last(&o3[1][0]));
	EXPECT_EQ(o3[2][0].offset, 204u);
	EXPECT_EQ(o3[2][0].length, 3892u);
	EXPECT_EQ(o3[2][1].length, 108u);
	for (auto *o : o3)
		kfree(o);

	size_t too_much[] = {10000, 5000};
	EXPECT_EQ(sg_split(in, 3, 0, 2, too_much, out, mapped, kGfpKernel), -EINVAL);
	host_kmalloc_fail(1, 1); // the splitters succeed, the first output fails
	EXPECT_EQ(sg_split(in, 3, 0, 2, sizes, out, mapped, kGfpKernel), -ENOMEM);
}

} // namespace
