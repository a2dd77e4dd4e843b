// "debug_boot_weak_hash": plain %p prints the golden-ratio product of the
// pointer instead of "(ptrval)" or the keyed hash. Its own program, since
// the option stays set for the rest of the process.
#include <gtest/gtest.h>

#include "host.h"
#include "kfmt.h"

extern "C" int debug_boot_weak_hash_enable(char *str);
void host_random_seeded();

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
	// Even once the key is filled.
	EXPECT_EQ(initialize_ptr_random(), 0);
	host_random_seeded();
	EXPECT_EQ(KF("%p", (void *)0x1000), "88647000");
}
