// "debug_boot_weak_hash": plain %p prints the golden-ratio product of the
// pointer instead of "(ptrval)" or the keyed hash. Its own program, since
// the option stays set for the rest of the process.
#include <gtest/gtest.h>

#include "host.h"
#include "kfmt.h"

extern "C" int debug_boot_weak_hash_enable(char *str);
extern "C" void get_random_bytes(void *buf, int nbytes);

TEST(WeakHash, ReplacesPtrvalAndTheKeyedHash)
{
	EXPECT_EQ(KF("%p", (void *)0x1000), "(ptrval)");
	host_log_clear();
	EXPECT_EQ(debug_boot_weak_hash_enable(nullptr), 0);
	EXPECT_EQ(host_log(), "\0016debug_boot_weak_hash enabled\n");
	EXPECT_EQ(KF("%p", (void *)0x1000), "88647000");
	EXPECT_EQ(KF("%p", (void *)0xc0801234), "59ac446c");
	kptr_restrict = 0;
	EXPECT_EQ(KF("%pK", (void *)0x1000), "88647000");
	EXPECT_EQ(KF("%px", (void *)0x1000), "00001000");
	// Even with the key filled from the pool double.
	unsigned char drawn[4];
	get_random_bytes(drawn, sizeof(drawn));
	fill_random_ptr_key(nullptr);
	EXPECT_EQ(KF("%p", (void *)0x1000), "88647000");
}
