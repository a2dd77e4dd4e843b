// Flip buffers: chunk sizing (characters-only chunks hold twice their size),
// the switch to flagged chunks, the memory limit, and delivery to the
// port's client: partial takes, flushing, zeroing of consumed input and the
// restart after exclusive access.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tty_view.h"

namespace {

constexpr char kNormal = 0, kBreak = 1, kParity = 3;
constexpr int kNormalOnly = 1;

std::vector<tv_chunk> chunks()
{
	tv_chunk c[16];
	int n = tv_chunks(c, 16);
	return std::vector<tv_chunk>(c, c + n);
}

std::vector<unsigned char> bytes(int n, unsigned char first = 'a')
{
	std::vector<unsigned char> v(n);
	for (int i = 0; i < n; i++)
		v[i] = (unsigned char)(first + i % 26);
	return v;
}

class Flip : public ::testing::Test {
protected:
	void SetUp() override
	{
		tv_reset();
		r = tv_rec();
	}
	tv_record *r;
};

TEST_F(Flip, FiveThousandNormalCharactersFillA1792ChunkTwiceThenA1536One)
{
	auto in = bytes(5000);

	ASSERT_EQ(tv_insert(in.data(), 5000, kNormal), 5000);
	auto c = chunks();
	ASSERT_EQ(c.size(), 3u); // the empty sentinel, then the two chunks
	EXPECT_EQ(c[0].size, 0);
	EXPECT_EQ(c[1].size, 1792);
	EXPECT_EQ(c[1].used, 3584);
	EXPECT_EQ(c[1].flags, kNormalOnly);
	EXPECT_EQ(c[2].size, 1536);
	EXPECT_EQ(c[2].used, 1416);
	EXPECT_EQ(tv_mem_used(), 1792 + 1536);
	// Moving to the new tail committed the old one; the tail is committed by push.
	EXPECT_EQ(c[1].commit, 3584);
	EXPECT_EQ(c[2].commit, 0);
}

TEST_F(Flip, AFlaggedCharacterAfterANormalOnlyTailOpensAFlaggedChunk)
{
	auto in = bytes(10);

	ASSERT_EQ(tv_insert(in.data(), 10, kNormal), 10);
	ASSERT_EQ(tv_insert_char('x', kBreak), 1);
	ASSERT_EQ(tv_insert_char('y', kNormal), 1); // a flagged chunk takes normal ones too
	auto c = chunks();
	ASSERT_EQ(c.size(), 3u);
	EXPECT_EQ(c[1].used, 10);
	EXPECT_EQ(c[1].flags, kNormalOnly);
	EXPECT_EQ(c[2].size, 256);
	EXPECT_EQ(c[2].flags, 0);
	EXPECT_EQ(c[2].used, 2);

	tv_push();
	ASSERT_EQ(r->rx_len, 12);
	EXPECT_EQ(r->rx[10], 'x');
	EXPECT_EQ(r->rx_flags[10], kBreak);
	EXPECT_EQ(r->rx_flags[11], kNormal);
	EXPECT_EQ(r->rx_flags[9], kNormal);
}

TEST_F(Flip, CharactersWithTheirOwnFlagsArriveWithThem)
{
	const unsigned char in[] = { 'p', 'q', 'r' };
	const char flags[] = { kNormal, kParity, kBreak };

	ASSERT_EQ(tv_insert_flags(in, flags, 3), 3);
	tv_push();
	ASSERT_EQ(r->rx_len, 3);
	EXPECT_FALSE(r->rx_flags_absent);
	EXPECT_EQ(std::string((char *)r->rx, 3), "pqr");
	EXPECT_EQ(r->rx_flags[1], kParity);
	EXPECT_EQ(r->rx_flags[2], kBreak);
}

TEST_F(Flip, LimitBelowOneStepIsRefused)
{
	EXPECT_EQ(tv_set_limit(255), -EINVAL);
	EXPECT_EQ(tv_set_limit(256), 0);
}

TEST_F(Flip, OverTheLimitOnlyTheTailsRoomIsFilled)
{
	auto in = bytes(4000);

	ASSERT_EQ(tv_set_limit(256), 0);
	// The first chunk is allocated while within the limit (0 used), then the limit is passed.
	ASSERT_EQ(tv_insert(in.data(), 2792, kNormal), 2792);
	EXPECT_EQ(tv_mem_used(), 1792);
	// 792 characters of room are left in the characters-only tail; no new chunk can be had.
	EXPECT_EQ(tv_insert(in.data(), 1000, kNormal), 792);
	EXPECT_EQ(tv_insert_char('z', kNormal), 0);
	// A flagged character needs a new chunk even with room left: nothing.
	size_t before = chunks().size();
	EXPECT_EQ(tv_insert_char('z', kBreak), 0);
	EXPECT_EQ(chunks().size(), before);
	// Every character that was accepted is delivered.
	tv_push();
	EXPECT_EQ(r->rx_len, 2792 + 792);
}

TEST_F(Flip, AClientTakingPartLeavesTheRestFirstInLine)
{
	auto in = bytes(100);

	tv_test_client(1);
	r->ld_take = 10;
	tv_insert(in.data(), 100, kNormal);
	tv_push();
	ASSERT_EQ(r->rx_len, 10);
	auto c = chunks();
	EXPECT_EQ(c.back().read, 10);
	EXPECT_TRUE(r->rx_flags_absent) << "a characters-only chunk is delivered without flags";
	// Consumed input does not linger in the chunk.
	const unsigned char *data = tv_chunk_data((int)c.size() - 1);
	EXPECT_EQ(data[0], 0);
	EXPECT_EQ(data[9], 0);
	EXPECT_EQ(data[10], in[10]);

	r->ld_take = -1;
	tv_push();
	ASSERT_EQ(r->rx_len, 100);
	EXPECT_EQ(std::string((char *)r->rx, 100), std::string(in.begin(), in.end()));
}

TEST_F(Flip, DeliveryThroughTheDisciplineRespectsReceiveRoomWithoutReceiveBuf2)
{
	auto in = bytes(50);

	r->ld_receive_buf2 = 0;
	tv_receive_room(20);
	tv_insert(in.data(), 50, kNormal);
	tv_push();
	// receive_buf is handed only receive_room characters and counted as taking them.
	EXPECT_EQ(r->rx_len, 20);
	EXPECT_EQ(chunks().back().read, 20);
	tv_receive_room(0);
	tv_push();
	EXPECT_EQ(r->rx_len, 20) << "no room: nothing delivered";
	EXPECT_EQ(r->rx_calls, 1);
}

TEST_F(Flip, ConsumedChunksAreFreedAndOneStepChunksRecycled)
{
	auto in = bytes(300);

	tv_insert_char('a', kBreak); // a flagged 256-character chunk
	tv_insert(in.data(), 300, kNormal);
	tv_push();
	EXPECT_EQ(r->rx_len, 301);
	// Only the last chunk stays, consumed; the flagged one went to the free list (still counted as free).
	auto c = chunks();
	ASSERT_EQ(c.size(), 1u);
	EXPECT_EQ(c[0].read, c[0].commit);
	EXPECT_EQ(tv_mem_used(), 512);
}

TEST_F(Flip, FlushDropsCommittedInputAndKeepsWhatWasNotPushed)
{
	auto in = bytes(8);

	tv_hold_work(1);
	tv_insert(in.data(), 5, kNormal);
	tv_push();			      // committed, delivery held
	tv_insert(in.data() + 5, 3, kNormal); // not pushed
	tv_flush();
	EXPECT_EQ(r->ld_flushes, 1);
	tv_hold_work(0);
	EXPECT_EQ(r->rx_len, 0) << "flushed input was delivered";
	tv_push();
	ASSERT_EQ(r->rx_len, 3);
	EXPECT_EQ(std::string((char *)r->rx, 3), std::string(in.begin() + 5, in.end()));
}

TEST_F(Flip, EndingExclusiveAccessRestartsStalledDelivery)
{
	auto in = bytes(6);

	tv_test_client(1);
	r->ld_take = 0; // the client is full
	tv_insert(in.data(), 6, kNormal);
	tv_push();
	EXPECT_EQ(r->rx_len, 0);
	r->ld_take = -1;
	tv_lock_exclusive();
	tv_unlock_exclusive();
	EXPECT_EQ(r->rx_len, 6);

	// Nothing left unread: no further delivery is started.
	int calls = r->rx_calls;
	tv_lock_exclusive();
	tv_unlock_exclusive();
	EXPECT_EQ(r->rx_calls, calls);
}

} // namespace
