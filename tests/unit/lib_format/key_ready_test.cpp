// The hashing key when the generator is seeded before the key is asked
// for: it is filled at once. Its own program, since the key is set once
// per process.
#include <gtest/gtest.h>

#include "kfmt.h"

void host_random_seeded();

TEST(PointerKey, FilledAtOnceWhenTheGeneratorIsReady)
{
	EXPECT_EQ(KF("%p", (void *)0x2000), "(ptrval)");
	host_random_seeded();
	EXPECT_EQ(initialize_ptr_random(), 0);
	std::string h = KF("%p", (void *)0x2000);
	EXPECT_NE(h, "(ptrval)");
	EXPECT_EQ(h.size(), 8u);
	EXPECT_EQ(KF("%p", (void *)0x2000), h);
}
