// I/O iterators over user vectors (with real faults), kernel vectors and
// page segments: copies, short copies, advance and revert, shape queries,
// page extraction, checksumming copies and the import of user vectors.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host.h"
#include "iov_types.h"
#include "page_arena.h"
#include "user_region.h"

extern "C" {
// The one's-complement partial sum the architecture computes: 32-bit
// little-endian words (a short tail padded with zeros), carries folded in.
uint32_t csum_partial(const void *buf, int len, uint32_t sum)
{
	const unsigned char *p = static_cast<const unsigned char *>(buf);
	uint64_t acc = sum;
	for (int i = 0; i < len; i += 4) {
		uint32_t w = 0;
		for (int k = 0; k < 4 && i + k < len; k++)
			w |= uint32_t(p[i + k]) << (8 * k);
		acc += w;
	}
	while (acc >> 32)
		acc = (acc & 0xFFFFFFFF) + (acc >> 32);
	return uint32_t(acc);
}
uint32_t csum_partial_copy_nocheck(const void *src, void *dst, int len, uint32_t sum)
{
	memcpy(dst, src, len);
	return csum_partial(dst, len, sum);
}

// Pins arena pages in place of user pages: page k of the arena stands for
// user page k (the test only checks what the iterator asks for).
unsigned long gup_start;
int gup_nr, gup_write, gup_limit = 1 << 30;
int get_user_pages_fast(unsigned long start, int nr_pages, int write, page **pages)
{
	gup_start = start;
	gup_nr = nr_pages;
	gup_write = write;
	int n = nr_pages < gup_limit ? nr_pages : gup_limit;
	for (int k = 0; k < n; k++)
		pages[k] = host_arena_page(k);
	return n ? n : -EFAULT;
}
}

namespace {

class Iov : public ::testing::Test {
protected:
	void SetUp() override
	{
		host_arena_init();
		live_ = host_kmalloc_live();
		host_warnings_clear();
	}
	void TearDown() override
	{
		EXPECT_EQ(host_arena_live_maps(), 0) << "mappings leaked";
		EXPECT_EQ(host_kmalloc_live(), live_) << "blocks leaked";
	}
	AddrLimit limit_{kUserDS};
	long live_;
};

// The position of an iterator, for comparing before and after.
struct Pos {
	const void *seg;
	unsigned long nr_segs;
	size_t off, count;
	bool operator==(const Pos &o) const
	{
		return seg == o.seg && nr_segs == o.nr_segs && off == o.off && count == o.count;
	}
};
Pos pos(const iov_iter &i) { return {i.iov, i.nr_segs, i.iov_offset, i.count}; }
std::ostream &operator<<(std::ostream &os, const Pos &p)
{
	return os << "{seg " << p.seg << ", nr " << p.nr_segs << ", off " << p.off << ", count "
		  << p.count << "}";
}

std::vector<unsigned char> pattern(size_t n, unsigned seed)
{
	std::vector<unsigned char> v(n);
	for (size_t k = 0; k < n; k++)
		v[k] = (unsigned char)(seed + k * 31 + (k >> 8));
	return v;
}

TEST_F(Iov, UserFaultStopsCopyAndRevertRestores)
{
	UserRegion user(4);
	// Segments: 100 bytes on page 0, 0 bytes, 200 bytes running into the
	// unmapped page 2 after 50 bytes, then 64 bytes on page 3.
	iovec v[] = {{user.page(0) + 10, 100}, {user.page(0), 0}, {user.page(2) - 50, 200},
		     {user.page(3), 64}};
	user.unmap(2);
	memset(user.page(3), 0x77, 64);
	iov_iter it;
	iov_iter_init(&it, kRead, v, 4, 364);
	EXPECT_EQ(it.type, ITER_IOVEC);
	iov_iter_advance(&it, 30);
	Pos before = pos(it);
	auto src = pattern(400, 3);
	size_t n = _copy_to_iter(src.data(), 400, &it);
	EXPECT_EQ(n, 70u + 50u) << "the copy stops at the first fault";
	EXPECT_EQ(memcmp(user.page(0) + 40, src.data(), 70), 0);
	EXPECT_EQ(memcmp(user.page(2) - 50, src.data() + 70, 50), 0);
	EXPECT_EQ(user.page(3)[0], 0x77) << "later segments are not touched";
	EXPECT_EQ(it.iov, &v[2]);
	EXPECT_EQ(it.iov_offset, 50u);
	EXPECT_EQ(it.count, 364u - 30 - 120);
	iov_iter_revert(&it, n);
	EXPECT_EQ(pos(it), before);

	// From the iterator: the same stop, and the rest of the destination is not zeroed.
	std::vector<unsigned char> dst(400, 0xAB);
	EXPECT_EQ(_copy_from_iter(dst.data(), 400, &it), 120u);
	EXPECT_EQ(memcmp(dst.data(), src.data(), 120), 0);
	EXPECT_EQ(dst[120], 0xAB);
	iov_iter_revert(&it, 120);
	EXPECT_EQ(pos(it), before);

	// All or nothing: a fault in a later segment leaves everything as it was.
	EXPECT_FALSE(_copy_from_iter_full(dst.data(), 200, &it));
	EXPECT_EQ(pos(it), before);
	EXPECT_FALSE(_copy_from_iter_full(dst.data(), it.count + 1, &it));
	EXPECT_EQ(pos(it), before);
	EXPECT_TRUE(_copy_from_iter_full(dst.data(), 60, &it));
	EXPECT_EQ(it.iov_offset, 90u);
	user.remap(2);
}

TEST_F(Iov, SegmentEndsAndZeroLengthSegments)
{
	std::vector<unsigned char> a(10), b(20);
	kvec v[] = {{a.data(), 10}, {nullptr, 0}, {nullptr, 0}, {b.data(), 20}};
	iov_iter it;
	iov_iter_kvec(&it, ITER_KVEC | kRead, v, 4, 30);
	auto src = pattern(30, 9);
	EXPECT_EQ(_copy_to_iter(src.data(), 10, &it), 10u);
	EXPECT_EQ(it.kv, &v[1]) << "exactly at a segment end: the next segment, offset 0";
	EXPECT_EQ(it.iov_offset, 0u);
	EXPECT_EQ(it.nr_segs, 3u);
	EXPECT_EQ(_copy_to_iter(src.data() + 10, 100, &it), 20u) << "clamped to count";
	EXPECT_EQ(memcmp(a.data(), src.data(), 10), 0);
	EXPECT_EQ(memcmp(b.data(), src.data() + 10, 20), 0);
	EXPECT_EQ(it.count, 0u);
	EXPECT_EQ(_copy_to_iter(src.data(), 5, &it), 0u);
	EXPECT_EQ(it.count, 0u);
	iov_iter_revert(&it, 25);
	EXPECT_EQ(it.kv, &v[0]);
	EXPECT_EQ(it.iov_offset, 5u);
	EXPECT_EQ(it.count, 25u);
	EXPECT_EQ(it.nr_segs, 4u);
	EXPECT_EQ(iov_iter_single_seg_count(&it), 5u);
	iov_iter_advance(&it, 5);
	EXPECT_EQ(iov_iter_single_seg_count(&it), 0u) << "the zero-length segment is current";
	iov_iter_revert(&it, 0);
	iov_iter_revert(&it, 0x7FFFF001);
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_EQ(it.count, 20u);
}

TEST_F(Iov, KernelLimitMakesKernelVectors)
{
	std::vector<unsigned char> buf(16);
	iovec v[] = {{buf.data(), 16}};
	iov_iter it;
	{
		AddrLimit kernel(kKernelDS);
		iov_iter_init(&it, kWrite | ITER_BVEC, v, 1, 16);
	}
	EXPECT_EQ(it.type, ITER_KVEC | kWrite) << "kind bits of the caller are dropped";
	EXPECT_EQ(it.count, 16u);
	EXPECT_DEATH(iov_iter_kvec(&it, kRead, nullptr, 0, 0), "kernel BUG");
	EXPECT_DEATH(iov_iter_bvec(&it, ITER_KVEC, nullptr, 0, 0), "kernel BUG");
}

TEST_F(Iov, PageSegments)
{
	// Two segments: the last 96 bytes of frame 4, then 5000 bytes from
	// frame 6 on (crossing into frame 7).
	bio_vec bv[] = {{host_arena_page(4), 96, 4000}, {host_arena_page(6), 5000, 0}};
	iov_iter it;
	iov_iter_bvec(&it, ITER_BVEC | kRead, bv, 2, 5096);
	auto src = pattern(5096, 5);
	EXPECT_EQ(_copy_to_iter(src.data(), 100, &it), 100u);
	EXPECT_EQ(it.bvec, &bv[1]);
	EXPECT_EQ(it.iov_offset, 4u);
	EXPECT_EQ(_copy_to_iter(src.data() + 100, 9999, &it), 4996u);
	EXPECT_EQ(memcmp(host_arena_base() + 4 * 4096 + 4000, src.data(), 96), 0);
	EXPECT_EQ(memcmp(host_arena_base() + 6 * 4096, src.data() + 96, 5000), 0);
	EXPECT_EQ(it.nr_segs, 0u);
	iov_iter_revert(&it, 5000);
	EXPECT_EQ(it.bvec, &bv[1]);
	EXPECT_EQ(it.iov_offset, 0u);
	iov_iter_revert(&it, 1);
	EXPECT_EQ(it.bvec, &bv[0]);
	EXPECT_EQ(it.iov_offset, 95u);
	std::vector<unsigned char> back(5001);
	EXPECT_EQ(_copy_from_iter(back.data(), 5001, &it), 5001u);
	EXPECT_EQ(memcmp(back.data(), src.data() + 95, 5001), 0);
	iov_iter_revert(&it, 5001);
	EXPECT_EQ(iov_iter_zero(3000, &it), 3000u);
	EXPECT_EQ(host_arena_base()[4 * 4096 + 4095], 0);
	EXPECT_EQ(host_arena_base()[6 * 4096 + 2998], 0);
	EXPECT_EQ((unsigned char)host_arena_base()[6 * 4096 + 2999], src[96 + 2999]);

	// Page extraction: one page of the current segment, with a reference.
	page *pages[2];
	size_t start;
	EXPECT_EQ(iov_iter_get_pages(&it, pages, 10000, 2, &start), 2001);
	EXPECT_EQ(pages[0], host_arena_page(6));
	EXPECT_EQ(start, 2999u);
	EXPECT_EQ(host_arena_count(pages[0]), 1) << "arena frames start at 0 references";
}

TEST_F(Iov, PageCopySanityAndUserTwoStage)
{
	page *pg = host_arena_page(12);
	char *kpage = host_arena_base() + 12 * 4096;
	UserRegion user(3);
	iovec v[] = {{user.page(0) + 4000, 96}, {user.page(1), 200}};
	iov_iter it;
	iov_iter_init(&it, kRead, v, 2, 296);
	EXPECT_EQ(copy_page_to_iter(pg, 4000, 97, &it), 0u) << "beyond an order-0 page";
	EXPECT_EQ(host_warnings(), 1);
	EXPECT_EQ(copy_page_to_iter(pg, 4097, 0, &it), 0u);
	EXPECT_EQ(it.count, 296u);

	auto src = pattern(4096, 77);
	memcpy(kpage, src.data(), 4096);
	EXPECT_EQ(copy_page_to_iter(pg, 1000, 296, &it), 296u);
	EXPECT_EQ(memcmp(user.page(0) + 4000, src.data() + 1000, 96), 0);
	EXPECT_EQ(memcmp(user.page(1), src.data() + 1096, 200), 0);
	EXPECT_EQ(it.count, 0u);

	// A destination whose first piece cannot be faulted in: the slow stage
	// still stops at the fault with the short count.
	iov_iter_revert(&it, 296);
	user.unmap(1);
	EXPECT_EQ(copy_page_to_iter(pg, 0, 296, &it), 96u);
	EXPECT_EQ(it.iov, &v[1]);
	EXPECT_EQ(it.iov_offset, 0u);
	iov_iter_revert(&it, 96);
	memset(kpage, 0, 4096);
	EXPECT_EQ(copy_page_from_iter(pg, 8, 296, &it), 96u);
	EXPECT_EQ(memcmp(kpage + 8, src.data(), 96), 0) << "what the short copy above stored";
	iov_iter_revert(&it, 96);
	EXPECT_EQ(iov_iter_copy_from_user_atomic(pg, &it, 100, 296), 96u);
	EXPECT_EQ(it.count, 296u) << "the atomic copy does not advance";
	EXPECT_EQ(iov_iter_fault_in_readable(&it, 96), 0);
	EXPECT_EQ(iov_iter_fault_in_readable(&it, 97), -EFAULT);
	user.remap(1);
	EXPECT_EQ(iov_iter_fault_in_readable(&it, 296), 0);
}

TEST_F(Iov, ZeroUserSegments)
{
	UserRegion user(2);
	memset(user.page(0), 0xFF, 4096);
	iovec v[] = {{user.page(0) + 10, 20}, {user.page(1) - 8, 16}};
	user.unmap(1);
	iov_iter it;
	iov_iter_init(&it, kRead, v, 2, 36);
	EXPECT_EQ(iov_iter_zero(36, &it), 20u) << "a clear that faults counts nothing of its piece";
	EXPECT_EQ(user.page(0)[29], 0);
	EXPECT_EQ(user.page(0)[30], 0xFF);
	user.remap(1);
}

TEST_F(Iov, ShapeQueries)
{
	std::vector<unsigned char> buf(0x3000);
	unsigned char *b = buf.data() + (4096 - ((uintptr_t)buf.data() & 4095)); // page aligned
	kvec v[] = {{b + 0x200, 0x200}, {b + 0x1000, 0x1800}, {b + 0x2800, 0x10}};
	iov_iter it;
	iov_iter_kvec(&it, ITER_KVEC | kWrite, v, 3, 0x1A10);
	uintptr_t base = (uintptr_t)b;
	EXPECT_EQ(iov_iter_alignment(&it), (base + 0x200) | 0x200 | (base + 0x1000) | 0x1800 |
						   (base + 0x2800) | 0x10);
	iov_iter_truncate(&it, 0x1A08); // the last segment counts as cut
	EXPECT_EQ(iov_iter_alignment(&it) & 0xFF, 0x08u);
	// Gap alignment: each piece's start but the first, and the bytes left at
	// each piece but the last.
	EXPECT_EQ(iov_iter_gap_alignment(&it),
		  0x1A08u | (base + 0x1000) | 0x1808 | (base + 0x2800));
	EXPECT_EQ(iov_iter_npages(&it, 100), 1 + 2 + 1);
	EXPECT_EQ(iov_iter_npages(&it, 2), 2);
	iov_iter_advance(&it, 0x1A08);
	EXPECT_EQ(iov_iter_npages(&it, 100), 0);

	bio_vec bv[] = {{host_arena_page(1), 10, 5}, {host_arena_page(2), 0, 0}, {host_arena_page(3), 7, 0}};
	iov_iter_bvec(&it, ITER_BVEC | kWrite, bv, 3, 17);
	EXPECT_EQ(iov_iter_npages(&it, 10), 2);
	EXPECT_EQ(iov_iter_alignment(&it), 5u | 10 | 0 | 7);
	EXPECT_EQ(iov_iter_fault_in_readable(&it, 17), 0) << "only user vectors are faulted in";
}

int count_ranges(kvec *v, void *ctx)
{
	auto *seen = static_cast<std::vector<kvec> *>(ctx);
	seen->push_back(*v);
	return (int)seen->size();
}

TEST_F(Iov, ForEachRange)
{
	std::vector<unsigned char> a(10), b(10);
	kvec v[] = {{a.data(), 10}, {nullptr, 0}, {b.data(), 10}};
	iov_iter it;
	iov_iter_kvec(&it, ITER_KVEC | kWrite, v, 3, 20);
	iov_iter_advance(&it, 4);
	std::vector<kvec> seen;
	EXPECT_EQ(iov_iter_for_each_range(&it, 10, count_ranges, &seen), 2);
	ASSERT_EQ(seen.size(), 2u);
	EXPECT_EQ(seen[0].iov_base, a.data() + 4);
	EXPECT_EQ(seen[0].iov_len, 6u);
	EXPECT_EQ(seen[1].iov_base, b.data());
	EXPECT_EQ(seen[1].iov_len, 4u);
	EXPECT_EQ(it.count, 16u) << "not advanced";
	EXPECT_EQ(iov_iter_for_each_range(&it, 0, count_ranges, &seen), 0);

	bio_vec bv[] = {{host_arena_page(9), 30, 100}};
	iov_iter_bvec(&it, ITER_BVEC | kWrite, bv, 1, 30);
	seen.clear();
	EXPECT_EQ(iov_iter_for_each_range(&it, 30, count_ranges, &seen), 1);
	EXPECT_EQ(seen[0].iov_base, host_arena_base() + 9 * 4096 + 100);

	UserRegion user(1);
	iovec uv[] = {{user.page(0), 10}};
	iov_iter_init(&it, kWrite, uv, 1, 10);
	EXPECT_EQ(iov_iter_for_each_range(&it, 10, count_ranges, &seen), -EINVAL);
}

TEST_F(Iov, GetPagesOfUserAndKernelVectors)
{
	iovec v[] = {{(void *)0x1FFF, 2}, {(void *)0x5000, 100}};
	iov_iter it;
	iov_iter_init(&it, kRead, v, 2, 102);
	page *pages[4];
	size_t start;
	EXPECT_EQ(iov_iter_get_pages(&it, pages, 100, 1, &start), 1);
	EXPECT_EQ(start, 4095u);
	EXPECT_EQ(gup_start, 0x1000u);
	EXPECT_EQ(gup_nr, 1);
	EXPECT_EQ(gup_write, 1) << "a read fills the pages";
	EXPECT_EQ(iov_iter_get_pages(&it, pages, 100, 4, &start), 2);
	EXPECT_EQ(gup_nr, 2);
	EXPECT_EQ(iov_iter_get_pages(&it, pages, 0, 4, &start), 0);
	gup_limit = 1; // only the first page pins
	EXPECT_EQ(iov_iter_get_pages(&it, pages, 100, 4, &start), 1);
	gup_limit = 0;
	EXPECT_EQ(iov_iter_get_pages(&it, pages, 100, 4, &start), -EFAULT);
	gup_limit = 1 << 30;

	page **arr = nullptr;
	EXPECT_EQ(iov_iter_get_pages_alloc(&it, &arr, 1000, &start), 2);
	ASSERT_NE(arr, nullptr);
	kfree(arr);
	host_kmalloc_fail_next(1);
	EXPECT_EQ(iov_iter_get_pages_alloc(&it, &arr, 1000, &start), -ENOMEM);

	kvec kv[] = {{pages, 8}};
	iov_iter_kvec(&it, ITER_KVEC | kWrite, kv, 1, 8);
	EXPECT_EQ(iov_iter_get_pages(&it, pages, 8, 1, &start), -EFAULT);
	EXPECT_EQ(iov_iter_get_pages_alloc(&it, &arr, 8, &start), -EFAULT);
}

TEST_F(Iov, ImportSingleRange)
{
	iovec one;
	iov_iter it;
	EXPECT_EQ(import_single_range(kWrite, (void *)0x1000, 0x90000000u, &one, &it), 0);
	EXPECT_EQ(it.count, 0x7FFFF000u);
	EXPECT_EQ(one.iov_len, 0x7FFFF000u);
	EXPECT_EQ(it.nr_segs, 1u);
	EXPECT_EQ(import_single_range(kWrite, (void *)0xBEFFF000, 0x2000, &one, &it), -EFAULT)
		<< "beyond the address limit";
	EXPECT_EQ(import_single_range(kWrite, (void *)0xBEFFF000, 0x1000, &one, &it), 0)
		<< "ending at the limit";
	AddrLimit kernel(kKernelDS);
	EXPECT_EQ(import_single_range(kWrite, (void *)0xFFFFF000, 0x2000, &one, &it), -EFAULT)
		<< "wraps";
	EXPECT_EQ(import_single_range(kWrite, (void *)0xC0000000, 0x2000, &one, &it), 0);
	EXPECT_EQ(it.type, ITER_KVEC | kWrite);
}

TEST_F(Iov, ImportIovec)
{
	UserRegion user(8);
	iovec *uv = reinterpret_cast<iovec *>(user.page(0));
	for (int k = 0; k < 1025; k++)
		uv[k] = {(void *)(0x10000 + k * 0x100), 0x10};
	iovec fast[8], *iov = fast;
	iov_iter it;
	EXPECT_EQ(import_iovec(kRead, uv, 1025, 8, &iov, &it), -EINVAL);
	EXPECT_EQ(iov, nullptr);
	iov = fast;
	EXPECT_EQ(import_iovec(kRead, uv, 8, 8, &iov, &it), 0);
	EXPECT_EQ(iov, nullptr) << "the fast array was used";
	EXPECT_EQ(it.iov, fast);
	EXPECT_EQ(it.count, 0x80u);
	EXPECT_EQ(host_kmalloc_live(), live_);
	iov = fast;
	EXPECT_EQ(import_iovec(kRead, uv, 1024, 8, &iov, &it), 0);
	ASSERT_NE(iov, nullptr);
	EXPECT_EQ(it.iov, iov);
	EXPECT_EQ(it.nr_segs, 1024u);
	EXPECT_EQ(it.count, 1024u * 0x10);
	kfree(iov);

	// The total is capped: the crossing segment is cut, later ones count nothing.
	uv[0] = {(void *)0x1000, 0x40000000};
	uv[1] = {(void *)0x1000, 0x40000000};
	uv[2] = {(void *)0x1000, 0x100};
	iov = fast;
	EXPECT_EQ(import_iovec(kWrite, uv, 3, 8, &iov, &it), 0);
	EXPECT_EQ(it.count, 0x7FFFF000u);
	EXPECT_EQ(fast[1].iov_len, 0x3FFFF000u);
	EXPECT_EQ(fast[2].iov_len, 0u);

	struct {
		iovec seg;
		int want;
	} bad[] = {{{(void *)0x1000, 0x80000000u}, -EINVAL},
		   {{(void *)0xBEFFFF00, 0x200}, -EFAULT}};
	for (auto &c : bad) {
		uv[1] = c.seg;
		iov = fast;
		EXPECT_EQ(import_iovec(kWrite, uv, 3, 8, &iov, &it), c.want);
		EXPECT_EQ(iov, nullptr);
		iov = fast;
		EXPECT_EQ(import_iovec(kWrite, uv, 20, 8, &iov, &it), c.want) << "allocated array freed";
		EXPECT_EQ(iov, nullptr);
	}
	user.unmap(0);
	iov = fast;
	EXPECT_EQ(import_iovec(kWrite, uv, 3, 8, &iov, &it), -EFAULT) << "unreadable vector";
	host_kmalloc_fail_next(1);
	iov = fast;
	EXPECT_EQ(import_iovec(kWrite, uv, 9, 8, &iov, &it), -ENOMEM);
	EXPECT_EQ(iov, nullptr);
	user.remap(0);
}

TEST_F(Iov, DupIter)
{
	std::vector<unsigned char> a(10);
	kvec v[] = {{a.data(), 10}, {a.data(), 5}};
	iov_iter it, copy;
	iov_iter_kvec(&it, ITER_KVEC | kRead, v, 2, 15);
	const void *dup = dup_iter(&copy, &it, kGfpKernel);
	ASSERT_NE(dup, nullptr);
	EXPECT_EQ(copy.kv, dup);
	EXPECT_EQ(memcmp(dup, v, sizeof(v)), 0);
	EXPECT_EQ(copy.count, 15u);
	kfree(dup);
}

// Checksumming copies give the sum of a plain copy folded by csum_partial:
// odd piece offsets are rotated into place.
TEST_F(Iov, ChecksumCopiesMatchPlainCopy)
{
	UserRegion user(3);
	auto src = pattern(1000, 41);
	iovec v[] = {{user.page(0) + 1, 333}, {user.page(1), 0}, {user.page(1) + 7, 444}, {user.page(2), 223}};
	iov_iter it;
	iov_iter_init(&it, kRead, v, 4, 1000);
	uint32_t sum = 0x1234;
	EXPECT_EQ(csum_and_copy_to_iter(src.data(), 1000, &sum, &it), 1000u);
	EXPECT_EQ(memcmp(user.page(1) + 7, src.data() + 333, 444), 0);
	// The reference folds to the same 16 bits (the sums may differ by a carry word).
	auto fold = [](uint32_t s) {
		s = (s & 0xFFFF) + (s >> 16);
		s = (s & 0xFFFF) + (s >> 16);
		return s;
	};
	uint32_t want = csum_partial(src.data(), 1000, 0x1234);
	EXPECT_EQ(fold(sum), fold(want));

	iov_iter_revert(&it, 1000);
	std::vector<unsigned char> dst(1000);
	sum = 0;
	EXPECT_EQ(csum_and_copy_from_iter(dst.data(), 1000, &sum, &it), 1000u);
	EXPECT_EQ(dst, src);
	EXPECT_EQ(fold(sum), fold(csum_partial(src.data(), 1000, 0)));

	// All or nothing with a fault in the second non-empty segment.
	iov_iter_revert(&it, 1000);
	Pos before = pos(it);
	user.unmap(1);
	sum = 0xBEEF;
	EXPECT_FALSE(csum_and_copy_from_iter_full(dst.data(), 1000, &sum, &it));
	EXPECT_EQ(sum, 0xBEEFu);
	EXPECT_EQ(pos(it), before);
	// The walk form counts only the pieces before the fault.
	EXPECT_EQ(csum_and_copy_from_iter(dst.data(), 1000, &sum, &it), 333u);
	EXPECT_EQ(fold(sum), fold(csum_partial(src.data(), 333, 0xBEEF)));
	user.remap(1);
	iov_iter_revert(&it, 333);
	sum = 0;
	EXPECT_TRUE(csum_and_copy_from_iter_full(dst.data(), 1000, &sum, &it));
	EXPECT_EQ(fold(sum), fold(csum_partial(src.data(), 1000, 0)));
	EXPECT_EQ(it.count, 0u);

	// Kernel and page segments.
	kvec kv[] = {{dst.data(), 3}, {dst.data() + 3, 997}};
	iov_iter_kvec(&it, ITER_KVEC | kRead, kv, 2, 1000);
	sum = 0;
	EXPECT_EQ(csum_and_copy_to_iter(src.data(), 1000, &sum, &it), 1000u);
	EXPECT_EQ(fold(sum), fold(csum_partial(src.data(), 1000, 0)));
	bio_vec bv[] = {{host_arena_page(30), 1, 4095}, {host_arena_page(31), 999, 0}};
	iov_iter_bvec(&it, ITER_BVEC | kRead, bv, 2, 1000);
	sum = 0;
	EXPECT_EQ(csum_and_copy_to_iter(src.data(), 1000, &sum, &it), 1000u);
	EXPECT_EQ(fold(sum), fold(csum_partial(src.data(), 1000, 0)));
	EXPECT_EQ(memcmp(host_arena_base() + 31 * 4096, src.data() + 1, 999), 0);
}

} // namespace
