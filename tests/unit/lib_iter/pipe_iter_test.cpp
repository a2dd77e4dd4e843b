// Pipe iterators: copies into a ring of page slots, linking pages, merging,
// advance and revert with truncation, page extraction, the sanity check.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host.h"
#include "iov_types.h"
#include "page_arena.h"

namespace {

// A pipe of `buffers` slots whose first `occupied` slots (from curbuf) hold
// page-cache pages of their own.
struct Pipe {
	std::vector<pipe_buffer> slots;
	pipe_inode_info info{};
	Pipe(unsigned buffers, unsigned curbuf, unsigned occupied) : slots(buffers)
	{
		memset(slots.data(), 0, buffers * sizeof(pipe_buffer));
		info = {occupied, curbuf, buffers, slots.data()};
		for (unsigned k = 0; k < occupied; k++) {
			pipe_buffer &b = slots[(curbuf + k) & (buffers - 1)];
			b.pg = __alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr);
			b.ops = &page_cache_pipe_buf_ops;
			b.offset = 0;
			b.len = 100;
		}
	}
	pipe_buffer &slot(int k) { return slots[k]; }
	char *data(int k) { return host_arena_base() + host_arena_index(slots[k].pg) * 4096; }
};

class PipeIter : public ::testing::Test {
protected:
	void SetUp() override
	{
		host_arena_init();
		host_warnings_clear();
		host_log_clear();
	}
	void TearDown() override { EXPECT_EQ(host_arena_live_maps(), 0); }
};

TEST_F(PipeIter, OneFreeSlotTakesOnePage)
{
	Pipe p(4, 2, 3); // slots 2, 3, 0 occupied; slot 1 free
	iov_iter it;
	iov_iter_pipe(&it, ITER_PIPE, &p.info, 100000);
	EXPECT_EQ(it.idx, 1);
	EXPECT_EQ(it.start_idx, 1);
	std::vector<unsigned char> src(5000, 0x5A);
	EXPECT_EQ(_copy_to_iter(src.data(), 5000, &it), 4096u);
	EXPECT_EQ(p.info.nrbufs, 4u);
	EXPECT_EQ(p.slot(1).len, 4096u);
	EXPECT_EQ(p.slot(1).ops, &default_pipe_buf_ops);
	EXPECT_EQ(it.iov_offset, 4096u);
	EXPECT_EQ(_copy_to_iter(src.data(), 10, &it), 0u) << "the ring is full";
	EXPECT_EQ(iov_iter_zero(10, &it), 0u);
	EXPECT_EQ(it.count, 100000u - 4096);
	EXPECT_EQ(host_warnings(), 0);

	EXPECT_DEATH(iov_iter_pipe(&it, ITER_PIPE | kWrite, &p.info, 1), "kernel BUG");
	iov_iter full;
	iov_iter_pipe(&full, ITER_PIPE, &p.info, 1);
	EXPECT_EQ(host_warnings(), 1) << "creating on a full pipe warns";
}

TEST_F(PipeIter, CopiesFillOwnSlotThenTakeNew)
{
	Pipe p(4, 0, 0);
	iov_iter it;
	iov_iter_pipe(&it, ITER_PIPE, &p.info, 100000);
	std::vector<unsigned char> a(100, 1), b(5000);
	for (size_t k = 0; k < b.size(); k++)
		b[k] = (unsigned char)k;
	EXPECT_EQ(_copy_to_iter(a.data(), 100, &it), 100u);
	EXPECT_EQ(_copy_to_iter(b.data(), 5000, &it), 5000u);
	EXPECT_EQ(p.info.nrbufs, 2u);
	EXPECT_EQ(p.slot(0).len, 4096u);
	EXPECT_EQ(p.slot(1).len, 1004u);
	EXPECT_EQ(it.idx, 1);
	EXPECT_EQ(it.iov_offset, 1004u);
	EXPECT_EQ(memcmp(p.data(0) + 100, b.data(), 3996), 0);
	EXPECT_EQ(memcmp(p.data(1), b.data() + 3996, 1004), 0);
	EXPECT_EQ(host_arena_live_pages(), 2);

	EXPECT_EQ(iov_iter_zero(10, &it), 10u);
	EXPECT_EQ(p.slot(1).len, 1014u);
	EXPECT_EQ(p.data(1)[1004], 0);

	// Back to the creation point: every slot the iterator added goes.
	iov_iter_revert(&it, 5110);
	EXPECT_EQ(it.idx, it.start_idx);
	EXPECT_EQ(it.iov_offset, 0u);
	EXPECT_EQ(p.info.nrbufs, 0u);
	EXPECT_EQ(host_arena_live_pages(), 0);
	EXPECT_EQ(it.count, 100000u);
}

TEST_F(PipeIter, LinkedPagesMerge)
{
	Pipe p(4, 0, 0);
	page *pg = __alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr);
	page *other = __alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr);
	iov_iter it;
	iov_iter_pipe(&it, ITER_PIPE, &p.info, 100000);
	EXPECT_EQ(copy_page_to_iter(pg, 100, 50, &it), 50u);
	EXPECT_EQ(copy_page_to_iter(pg, 150, 70, &it), 70u) << "consecutive: one slot";
	EXPECT_EQ(p.info.nrbufs, 1u);
	EXPECT_EQ(p.slot(0).len, 120u);
	EXPECT_EQ(p.slot(0).offset, 100u);
	EXPECT_EQ(p.slot(0).ops, &page_cache_pipe_buf_ops);
	EXPECT_EQ(host_arena_count(pg), 2) << "one reference for the slot";
	EXPECT_EQ(copy_page_to_iter(pg, 300, 10, &it), 10u) << "not adjacent: a new slot";
	EXPECT_EQ(copy_page_to_iter(other, 310, 10, &it), 10u) << "another page: a new slot";
	EXPECT_EQ(p.info.nrbufs, 3u);
	EXPECT_EQ(host_arena_count(pg), 3);
	// Copying never appends to a linked page.
	std::vector<unsigned char> src(20, 9);
	EXPECT_EQ(_copy_to_iter(src.data(), 20, &it), 20u);
	EXPECT_EQ(p.info.nrbufs, 4u);
	EXPECT_EQ(p.slot(3).ops, &default_pipe_buf_ops);
	EXPECT_EQ(copy_page_to_iter(other, 0, 10, &it), 0u) << "full ring";
	EXPECT_EQ(copy_page_to_iter(other, 4090, 7, &it), 0u) << "not a sane range";
	EXPECT_EQ(host_warnings(), 1);

	// Advancing keeps what lies before the position and drops the rest.
	iov_iter_revert(&it, 20 + 10 + 10 + 120);
	EXPECT_EQ(p.info.nrbufs, 0u);
	EXPECT_EQ(host_arena_count(pg), 1);
	EXPECT_EQ(host_arena_count(other), 1);
	EXPECT_EQ(host_arena_live_pages(), 2);
}

TEST_F(PipeIter, GetPagesPushesAndAdvanceTruncates)
{
	Pipe p(8, 6, 1); // slot 6 occupied
	iov_iter it;
	iov_iter_pipe(&it, ITER_PIPE, &p.info, 20000);
	EXPECT_EQ(iov_iter_npages(&it, 100), 7);
	EXPECT_EQ(iov_iter_npages(&it, 3), 3);
	page *pages[8];
	size_t start = 99;
	EXPECT_EQ(iov_iter_get_pages(&it, pages, 10000, 2, &start), 8192);
	EXPECT_EQ(start, 0u);
	EXPECT_EQ(p.info.nrbufs, 3u);
	EXPECT_EQ(pages[0], p.slot(7).pg);
	EXPECT_EQ(pages[1], p.slot(0).pg);
	EXPECT_EQ(host_arena_count(pages[0]), 2);
	EXPECT_EQ(it.count, 20000u) << "extraction does not advance";
	// The caller used 5000 bytes: the rest of the pushed room goes.
	iov_iter_advance(&it, 5000);
	EXPECT_EQ(p.info.nrbufs, 3u);
	EXPECT_EQ(p.slot(0).len, 904u);
	EXPECT_EQ(it.idx, 0);
	EXPECT_EQ(it.iov_offset, 904u);
	EXPECT_EQ(iov_iter_alignment(&it), 15000u | 904);
	EXPECT_EQ(host_arena_count(pages[1]), 2);
	iov_iter_revert(&it, 5000);
	EXPECT_EQ(p.info.nrbufs, 1u);
	EXPECT_EQ(host_arena_count(pages[0]), 1) << "the slot's reference is gone, the caller's stays";
	long live = host_arena_live_pages();
	__free_pages(pages[0], 0);
	__free_pages(pages[1], 0);
	EXPECT_EQ(host_arena_live_pages(), live - 2);

	page **arr = nullptr;
	EXPECT_EQ(iov_iter_get_pages_alloc(&it, &arr, 5000, &start), 5000);
	EXPECT_EQ(p.info.nrbufs, 3u);
	ASSERT_NE(arr, nullptr);
	EXPECT_EQ(arr[1], p.slot(0).pg);
	iov_iter_advance(&it, 0); // truncates the pushed room
	EXPECT_EQ(p.info.nrbufs, 1u);
	__free_pages(arr[0], 0);
	__free_pages(arr[1], 0);
	kfree(arr);
	EXPECT_EQ(host_arena_live_pages(), live - 2);
}

TEST_F(PipeIter, MismatchIsReportedAndTreatedAsFull)
{
	Pipe p(4, 0, 1);
	iov_iter it;
	iov_iter_pipe(&it, ITER_PIPE, &p.info, 1000);
	p.info.nrbufs = 2; // someone else added a slot behind the iterator's back
	std::vector<unsigned char> src(10);
	EXPECT_EQ(_copy_to_iter(src.data(), 10, &it), 0u);
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_NE(host_log().find("idx = 1, offset = 0\n"), std::string::npos) << host_log();
	EXPECT_NE(host_log().find("curbuf = 0, nrbufs = 2, buffers = 4\n"), std::string::npos);
	EXPECT_EQ(iov_iter_npages(&it, 10), 0);
	page *pages[2];
	size_t start;
	EXPECT_EQ(iov_iter_get_pages(&it, pages, 10, 2, &start), -EFAULT);
	p.info.nrbufs = 1;
}

TEST_F(PipeIter, OtherOperationsRefuseThePipe)
{
	Pipe p(4, 0, 0);
	iov_iter it, copy;
	iov_iter_pipe(&it, ITER_PIPE, &p.info, 1000);
	std::vector<unsigned char> buf(10);
	uint32_t sum = 7;
	EXPECT_EQ(_copy_from_iter(buf.data(), 10, &it), 0u);
	EXPECT_FALSE(_copy_from_iter_full(buf.data(), 10, &it));
	EXPECT_EQ(csum_and_copy_to_iter(buf.data(), 10, &sum, &it), 0u);
	EXPECT_EQ(csum_and_copy_from_iter(buf.data(), 10, &sum, &it), 0u);
	EXPECT_FALSE(csum_and_copy_from_iter_full(buf.data(), 10, &sum, &it));
	EXPECT_EQ(iov_iter_gap_alignment(&it), ~0ul);
	EXPECT_EQ(dup_iter(&copy, &it, GFP_KERNEL), nullptr);
	EXPECT_EQ(host_warnings(), 7);
	EXPECT_EQ(sum, 7u);
	EXPECT_EQ(iov_iter_single_seg_count(&it), 1000u);
	EXPECT_EQ(p.info.nrbufs, 0u);
}

} // namespace
