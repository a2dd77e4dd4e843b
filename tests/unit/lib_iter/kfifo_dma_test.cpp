// Scatterlists for DMA into and out of a FIFO ring in the linear map.
#include <gtest/gtest.h>

#include "page_arena.h"
#include "sg_types.h"

struct __kfifo {
	unsigned int in, out, mask, esize;
	void *data;
};
extern "C" {
int __kfifo_init(__kfifo *fifo, void *buffer, unsigned int size, size_t esize);
unsigned int __kfifo_dma_in_prepare(__kfifo *fifo, scatterlist *sgl, int nents, unsigned int len);
unsigned int __kfifo_dma_out_prepare(__kfifo *fifo, scatterlist *sgl, int nents, unsigned int len);
unsigned int __kfifo_dma_in_prepare_r(__kfifo *fifo, scatterlist *sgl, int nents, unsigned int len,
				      size_t recsize);
unsigned int __kfifo_dma_out_prepare_r(__kfifo *fifo, scatterlist *sgl, int nents,
				       unsigned int len, size_t recsize);
void __kfifo_dma_in_finish_r(__kfifo *fifo, unsigned int len, size_t recsize);
}

namespace {

TEST(KfifoDma, PiecesOfTheRing)
{
	host_arena_init();
	__kfifo f;
	ASSERT_EQ(__kfifo_init(&f, host_arena_base() + 100 * 4096, 8192, 1), 0);
	scatterlist sg[4];
	sg_init_table(sg, 4);
	f.in = f.out = 6000;
	EXPECT_EQ(__kfifo_dma_in_prepare(&f, sg, 4, 5000), 2u);
	EXPECT_EQ(sg_page_of(&sg[0]), host_arena_page(101));
	EXPECT_EQ(sg[0].offset, 1904u);
	EXPECT_EQ(sg[0].length, 2192u);
	EXPECT_EQ(sg_page_of(&sg[1]), host_arena_page(100));
	EXPECT_EQ(sg[1].offset, 0u);
	EXPECT_EQ(sg[1].length, 2808u);
	EXPECT_EQ(f.in, 6000u) << "the indices stay";
	EXPECT_EQ(__kfifo_dma_in_prepare(&f, sg, 1, 5000), 1u) << "one entry: the first piece";
	EXPECT_EQ(__kfifo_dma_out_prepare(&f, sg, 4, 100), 0u) << "nothing to send";

	// A run of contiguous pages is one entry; a full fifo fills none.
	f.in = f.out = 0;
	EXPECT_EQ(__kfifo_dma_in_prepare(&f, sg, 4, 9000), 1u);
	EXPECT_EQ(sg[0].length, 8192u);
	f.in = 8192;
	EXPECT_EQ(__kfifo_dma_in_prepare(&f, sg, 4, 10), 0u);
	EXPECT_EQ(__kfifo_dma_out_prepare(&f, sg, 4, 100), 1u);
	EXPECT_EQ(sg[0].length, 100u);

	// Records: the entries start after the header's room.
	f.in = f.out = 10;
	EXPECT_EQ(__kfifo_dma_in_prepare_r(&f, sg, 4, 300, 1), 1u);
	EXPECT_EQ(sg[0].offset, 11u);
	EXPECT_EQ(sg[0].length, 255u) << "cut to the record limit";
	__kfifo_dma_in_finish_r(&f, 300, 1);
	EXPECT_EQ(f.in, 10u + 256);
	EXPECT_EQ(__kfifo_dma_out_prepare_r(&f, sg, 4, 255, 1), 1u);
	EXPECT_EQ(sg[0].offset, 11u);
	EXPECT_EQ(__kfifo_dma_out_prepare_r(&f, sg, 4, 256, 2), 0u) << "more than the data";
	EXPECT_DEATH(__kfifo_dma_in_prepare_r(&f, sg, 0, 10, 1), "kernel BUG");
}

} // namespace
