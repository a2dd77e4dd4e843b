// FIFO ring buffers: element mode, record mode and the user-memory forms.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "kconsts.h"

#include "../lib_iter/user_region.h"

struct scatterlist;
struct __kfifo {
	unsigned int in, out, mask, esize;
	void *data;
};
extern "C" {
int __kfifo_alloc(__kfifo *fifo, unsigned int size, size_t esize, unsigned int gfp);
void __kfifo_free(__kfifo *fifo);
int __kfifo_init(__kfifo *fifo, void *buffer, unsigned int size, size_t esize);
unsigned int __kfifo_in(__kfifo *fifo, const void *buf, unsigned int len);
unsigned int __kfifo_out(__kfifo *fifo, void *buf, unsigned int len);
unsigned int __kfifo_out_peek(__kfifo *fifo, void *buf, unsigned int len);
int __kfifo_from_user(__kfifo *fifo, const void *from, unsigned long len, unsigned int *copied);
int __kfifo_to_user(__kfifo *fifo, void *to, unsigned long len, unsigned int *copied);
unsigned int __kfifo_max_r(unsigned int len, size_t recsize);
unsigned int __kfifo_len_r(__kfifo *fifo, size_t recsize);
unsigned int __kfifo_in_r(__kfifo *fifo, const void *buf, unsigned int len, size_t recsize);
unsigned int __kfifo_out_peek_r(__kfifo *fifo, void *buf, unsigned int len, size_t recsize);
unsigned int __kfifo_out_r(__kfifo *fifo, void *buf, unsigned int len, size_t recsize);
void __kfifo_skip_r(__kfifo *fifo, size_t recsize);
int __kfifo_from_user_r(__kfifo *fifo, const void *from, unsigned long len, unsigned int *copied,
			size_t recsize);
int __kfifo_to_user_r(__kfifo *fifo, void *to, unsigned long len, unsigned int *copied,
		      size_t recsize);
void __kfifo_dma_in_finish_r(__kfifo *fifo, unsigned int len, size_t recsize);
long host_kmalloc_live();
void host_kmalloc_fail_next(int n);
}

namespace {

TEST(Kfifo, AllocAndInitSizes)
{
	__kfifo f;
	ASSERT_EQ(__kfifo_alloc(&f, 5, 4, GFP_KERNEL), 0);
	EXPECT_EQ(f.mask, 7u);
	EXPECT_EQ(f.esize, 4u);
	__kfifo_free(&f);
	EXPECT_EQ(f.data, nullptr);
	for (unsigned size : {0u, 1u}) {
		EXPECT_EQ(__kfifo_alloc(&f, size, 4, GFP_KERNEL), -EINVAL);
		EXPECT_EQ(f.mask, 0u);
		EXPECT_EQ(f.data, nullptr);
		EXPECT_EQ(f.esize, 4u);
	}
	long live = host_kmalloc_live();
	host_kmalloc_fail_next(1);
	EXPECT_EQ(__kfifo_alloc(&f, 16, 4, GFP_KERNEL), -ENOMEM);
	EXPECT_EQ(f.mask, 0u);
	EXPECT_EQ(__kfifo_alloc(&f, 0x40000000u, 8, GFP_KERNEL), -ENOMEM) << "size x esize overflows";
	EXPECT_EQ(host_kmalloc_live(), live);

	char buf[100];
	ASSERT_EQ(__kfifo_init(&f, buf, sizeof(buf), 4), 0);
	EXPECT_EQ(f.mask, 15u); // 25 elements round down to 16
	EXPECT_EQ(__kfifo_init(&f, buf, 7, 4), -EINVAL);
	EXPECT_EQ(f.mask, 0u);
}

// Random puts and gets of 4-byte elements against a model queue, with the
// indices started just below 2^32 so they wrap during the run.
TEST(Kfifo, ElementModeMatchesQueueAcrossIndexWrap)
{
	__kfifo f;
	ASSERT_EQ(__kfifo_alloc(&f, 8, 4, GFP_KERNEL), 0);
	f.in = f.out = 0xFFFFFFF0u;
	std::deque<unsigned> model;
	unsigned next = 1, seed = 12345;
	for (int step = 0; step < 2000; step++) {
		seed = seed * 1103515245 + 12345;
		unsigned n = (seed >> 16) % 7;
		if ((seed >> 8) & 1) {
			std::vector<unsigned> v(n);
			for (auto &x : v)
				x = next++;
			unsigned stored = __kfifo_in(&f, v.data(), n);
			ASSERT_EQ(stored, std::min<size_t>(n, 8 - model.size()));
			next -= n - stored;
			model.insert(model.end(), v.begin(), v.begin() + stored);
		} else {
			unsigned got[8], peek[8];
			unsigned p = __kfifo_out_peek(&f, peek, n);
			unsigned g = __kfifo_out(&f, got, n);
			ASSERT_EQ(g, std::min<size_t>(n, model.size()));
			ASSERT_EQ(p, g);
			for (unsigned i = 0; i < g; i++) {
				ASSERT_EQ(got[i], model.front());
				ASSERT_EQ(peek[i], got[i]);
				model.pop_front();
			}
		}
		ASSERT_EQ(f.in - f.out, model.size());
	}
	EXPECT_LT(f.in, 0xFFFFFFF0u) << "the run should have wrapped the indices";
	__kfifo_free(&f);
}

TEST(Kfifo, PutAcrossArrayEndIsStoredInTwoPieces)
{
	unsigned char buf[8];
	__kfifo f;
	ASSERT_EQ(__kfifo_init(&f, buf, sizeof(buf), 1), 0);
	f.in = f.out = 6;
	EXPECT_EQ(__kfifo_in(&f, "abcde", 5), 5u);
	EXPECT_EQ(memcmp(buf + 6, "ab", 2), 0);
	EXPECT_EQ(memcmp(buf, "cde", 3), 0);
	char out[6] = {};
	EXPECT_EQ(__kfifo_out(&f, out, 6), 5u);
	EXPECT_STREQ(out, "abcde");
}

TEST(Kfifo, RecordMode)
{
	unsigned char buf[64];
	__kfifo f;
	ASSERT_EQ(__kfifo_init(&f, buf, sizeof(buf), 1), 0);
	EXPECT_EQ(__kfifo_max_r(300, 1), 255u);
	EXPECT_EQ(__kfifo_max_r(300, 2), 300u);
	EXPECT_EQ(__kfifo_max_r(70000, 2), 65535u);

	// Records wrap round the array end, header bytes included.
	f.in = f.out = 62;
	unsigned char rec[20];
	for (int i = 0; i < 20; i++)
		rec[i] = (unsigned char)(i + 1);
	EXPECT_EQ(__kfifo_in_r(&f, rec, 20, 2), 20u);
	EXPECT_EQ(buf[62], 20);
	EXPECT_EQ(buf[63], 0);
	EXPECT_EQ(__kfifo_len_r(&f, 2), 20u);
	EXPECT_EQ(__kfifo_in_r(&f, "xyz", 3, 2), 3u);
	EXPECT_EQ(__kfifo_in_r(&f, rec, 40, 2), 0u) << "must not fit with its header";
	EXPECT_EQ(f.in - f.out, 27u);

	unsigned char small[10];
	EXPECT_EQ(__kfifo_out_peek_r(&f, small, 10, 2), 10u);
	EXPECT_EQ(f.in - f.out, 27u);
	EXPECT_EQ(__kfifo_out_r(&f, small, 10, 2), 10u); // short buffer: the rest is discarded
	EXPECT_EQ(memcmp(small, rec, 10), 0);
	char xyz[8] = {};
	EXPECT_EQ(__kfifo_out_r(&f, xyz, sizeof(xyz), 2), 3u);
	EXPECT_STREQ(xyz, "xyz");
	EXPECT_EQ(__kfifo_out_r(&f, xyz, sizeof(xyz), 2), 0u);

	EXPECT_EQ(__kfifo_in_r(&f, "skip", 4, 1), 4u);
	EXPECT_EQ(__kfifo_in_r(&f, "kept", 4, 1), 4u);
	__kfifo_skip_r(&f, 1);
	EXPECT_EQ(__kfifo_out_r(&f, xyz, sizeof(xyz), 1), 4u);
	EXPECT_EQ(memcmp(xyz, "kept", 4), 0);

	// The DMA finish writes the header with the length cut to the limit.
	__kfifo_dma_in_finish_r(&f, 300, 1);
	EXPECT_EQ(__kfifo_len_r(&f, 1), 255u);
}

TEST(Kfifo, UserCopies)
{
	AddrLimit limit(kUserDS);
	UserRegion user(2);
	unsigned buf[16];
	__kfifo f;
	ASSERT_EQ(__kfifo_init(&f, buf, sizeof(buf), 4), 0);
	unsigned *src = reinterpret_cast<unsigned *>(user.page(0));
	for (unsigned i = 0; i < 32; i++)
		src[i] = 100 + i;
	unsigned copied;
	// Partial element bytes are dropped; the fifo takes only what fits.
	f.in = f.out = 12;
	EXPECT_EQ(__kfifo_from_user(&f, src, 10 * 4 + 3, &copied), 0);
	EXPECT_EQ(copied, 40u);
	EXPECT_EQ(f.in - f.out, 10u);
	unsigned *dst = reinterpret_cast<unsigned *>(user.page(1) - 4 * 4);
	// To user memory with the destination running into an unmapped page
	// after 4 elements: the second piece (after the wrap) is never tried.
	user.unmap(1);
	EXPECT_EQ(__kfifo_to_user(&f, dst, 10 * 4, &copied), -EFAULT);
	EXPECT_EQ(copied, 16u);
	EXPECT_EQ(f.in - f.out, 6u);
	for (unsigned i = 0; i < 4; i++)
		EXPECT_EQ(dst[i], 100 + i);
	user.remap(1);

	// From a source that faults in the middle of an element.
	unsigned char *bytes = user.page(1) - 6;
	user.unmap(1);
	f.in = f.out = 0;
	EXPECT_EQ(__kfifo_from_user(&f, bytes, 12, &copied), -EFAULT);
	EXPECT_EQ(copied, 4u); // one whole element; the half one does not count
	EXPECT_EQ(f.in - f.out, 1u);
	user.remap(1);
}

TEST(Kfifo, UserRecords)
{
	AddrLimit limit(kUserDS);
	UserRegion user(2);
	unsigned char buf[512];
	__kfifo f;
	ASSERT_EQ(__kfifo_init(&f, buf, sizeof(buf), 1), 0);
	memset(user.page(0), 'r', kPage);
	unsigned copied = 99;
	EXPECT_EQ(__kfifo_from_user_r(&f, user.page(0), 300, &copied, 1), 0);
	EXPECT_EQ(copied, 255u);
	EXPECT_EQ(__kfifo_len_r(&f, 1), 255u);
	EXPECT_EQ(__kfifo_from_user_r(&f, user.page(0), 300, &copied, 1), 0);
	EXPECT_EQ(f.in, 512u);
	EXPECT_EQ(__kfifo_from_user_r(&f, user.page(0), 1, &copied, 1), 0);
	EXPECT_EQ(copied, 0u) << "a full fifo takes nothing";

	// A faulting source stores nothing.
	__kfifo_skip_r(&f, 1);
	unsigned in = f.in;
	user.unmap(1);
	EXPECT_EQ(__kfifo_from_user_r(&f, user.page(1) - 10, 20, &copied, 1), -EFAULT);
	EXPECT_EQ(copied, 0u);
	EXPECT_EQ(f.in, in);

	// A faulting destination leaves the record in place.
	EXPECT_EQ(__kfifo_to_user_r(&f, user.page(1) - 10, 100, &copied, 1), -EFAULT);
	EXPECT_EQ(copied, 0u);
	EXPECT_EQ(__kfifo_len_r(&f, 1), 255u);
	user.remap(1);
	EXPECT_EQ(__kfifo_to_user_r(&f, user.page(1), 100, &copied, 1), 0);
	EXPECT_EQ(copied, 100u);
	EXPECT_EQ(f.in, f.out) << "the whole record is consumed";
	EXPECT_EQ(__kfifo_to_user_r(&f, user.page(1), 100, &copied, 1), 0);
	EXPECT_EQ(copied, 0u);
}

} // namespace
