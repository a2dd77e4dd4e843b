// Notifier chains of every kind: priority order, the stop bit, call limits
// and counts, removal of an absent block, and conditional registration.
#include <gtest/gtest.h>

#include <string>

extern "C" {
void nt_reset(void);
int nt_register(int kind, int block);
int nt_cond_register(int block);
int nt_unregister(int kind, int block);
void nt_set_result(int block, int result);
int nt_call(int kind, int nr_to_call, int *nr_calls, const char **order);
}

namespace {

constexpr int NOTIFY_OK = 1, NOTIFY_STOP_MASK = 0x8000, X_ENOENT = 2;
// Blocks a..d have priorities 0, 10, 0, 10.
constexpr int A = 0, B = 1, C = 2, D = 3;
const char *const kinds[] = {"raw", "atomic", "blocking", "srcu"};

std::string call(int kind, int nr_to_call = -1, int *nr_calls = nullptr, int *ret = nullptr)
{
	const char *order;
	int r = nt_call(kind, nr_to_call, nr_calls, &order);
	if (ret)
		*ret = r;
	return order;
}

TEST(Notifier, EveryKindOrdersStopsAndLimits)
{
	for (int kind = 0; kind < 4; kind++) {
		SCOPED_TRACE(kinds[kind]);
		nt_reset();
		int ret = -1;
		// An empty chain calls nothing and returns 0.
		EXPECT_EQ("", call(kind, -1, nullptr, &ret));
		EXPECT_EQ(0, ret);

		for (int b : {A, B, C, D})
			EXPECT_EQ(0, nt_register(kind, b));
		// Higher priority first; equal priorities in registration order.
		EXPECT_EQ("bdac", call(kind, -1, nullptr, &ret));
		EXPECT_EQ(NOTIFY_OK, ret);

		int counted = 5;
		EXPECT_EQ("bd", call(kind, 2, &counted));
		EXPECT_EQ(7, counted);

		nt_set_result(D, NOTIFY_OK | NOTIFY_STOP_MASK);
		counted = 0;
		EXPECT_EQ("bd", call(kind, -1, &counted, &ret));
		EXPECT_EQ(NOTIFY_OK | NOTIFY_STOP_MASK, ret);
		EXPECT_EQ(2, counted);

		EXPECT_EQ(0, nt_unregister(kind, D));
		EXPECT_EQ(-X_ENOENT, nt_unregister(kind, D));
		EXPECT_EQ("bac", call(kind));
	}
}

TEST(Notifier, ConditionalRegistrationAddsABlockOnce)
{
	nt_reset();
	EXPECT_EQ(0, nt_register(2, A));
	EXPECT_EQ(0, nt_cond_register(A));
	EXPECT_EQ(0, nt_cond_register(B));
	EXPECT_EQ("ba", call(2));
}

} // namespace
