// Text search asks the module loader for a missing algorithm only when
// the caller allows it and the name is a plain module-name word.
#include <string>

#include <gtest/gtest.h>

extern "C" {
extern char test_requested[128];
extern int test_requests;
int test_ts_prepare(const char *algo, int flags);
void test_ts_unload(void);
}

namespace {

constexpr int TS_AUTOLOAD = 1, ENOENT_ = 2;

TEST(TextsearchAutoload, LoadsTheAlgorithmsModule)
{
	test_requests = 0;
	EXPECT_EQ(-ENOENT_, test_ts_prepare("modalgo", 0));
	EXPECT_EQ(0, test_requests);

	EXPECT_EQ(0, test_ts_prepare("modalgo", TS_AUTOLOAD));
	EXPECT_EQ(1, test_requests);
	EXPECT_STREQ("ts_modalgo", test_requested);
	// Now registered: no further request.
	EXPECT_EQ(0, test_ts_prepare("modalgo", TS_AUTOLOAD));
	EXPECT_EQ(1, test_requests);
	test_ts_unload();
}

TEST(TextsearchAutoload, AModuleThatAddsNothingLeavesItMissing)
{
	test_requests = 0;
	EXPECT_EQ(-ENOENT_, test_ts_prepare("kmp", TS_AUTOLOAD));
	EXPECT_EQ(1, test_requests);
	EXPECT_STREQ("ts_kmp", test_requested);
}

TEST(TextsearchAutoload, NamesOutsideModuleNamesAreNotRequested)
{
	const std::string long_name(53, 'a');
	const char *names[] = {"../evil", "a b", "x;reboot", "kmp\n", "", long_name.c_str()};
	for (const char *name : names) {
		test_requests = 0;
		EXPECT_EQ(-ENOENT_, test_ts_prepare(name, TS_AUTOLOAD)) << name;
		EXPECT_EQ(0, test_requests) << name;
	}
	// The longest name still allowed.
	test_requests = 0;
	EXPECT_EQ(-ENOENT_, test_ts_prepare(std::string(52, 'b').c_str(), TS_AUTOLOAD));
	EXPECT_EQ(1, test_requests);
}

} // namespace
