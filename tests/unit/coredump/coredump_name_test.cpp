// The core-dump name from its template: specifiers, escaping, the PID
// suffix and the words of a helper's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"

#define CORE_ARGV_MAX 32

struct core_name {
	char *corename;
	int used, size;
	int argc;
	int argv[CORE_ARGV_MAX];
};

struct core_name_values {
	int pid, global_pid, tid, global_tid;
	unsigned int uid, gid;
	int dumpable, signr;
	long long time;
	const char *hostname, *comm;
	const char *exe_path;
	unsigned long core_limit;
};

extern "C" {
int core_name_expand(struct core_name *cn, const char *pattern, const struct core_name_values *vals,
		     bool uses_pid);
void core_name_free(struct core_name *cn);
}

namespace {

core_name_values values()
{
	return {1234, 4321, 1235, 5321, 1000, 100, 1, 11, 1700000000LL, "host", "prog", "/bin/prog", 4096};
}

std::string expand(const char *pattern, const core_name_values &v, bool uses_pid = false, int *result = nullptr)
{
	core_name cn;
	int r = core_name_expand(&cn, pattern, &v, uses_pid);
	std::string s = r >= 0 ? std::string(cn.corename, cn.used) : "<error>";

	if (result)
		*result = r;
	core_name_free(&cn);
	return s;
}

TEST(CoreName, Specifiers)
{
	auto v = values();
	int r;

	EXPECT_EQ(expand("%p %P %i %I %u %g %d %s %t %c", v, false, &r),
		  "1234 4321 1235 5321 1000 100 1 11 1700000000 4096");
	EXPECT_EQ(r, 0);
	EXPECT_EQ(expand("core-%e@%h", v), "core-prog@host");
	EXPECT_EQ(expand("%E", v), "!bin!prog");
	v.exe_path = nullptr;
	EXPECT_EQ(expand("%E", v), "prog (path unknown)");
	// "%%" is one "%", an unknown specifier and a trailing "%" vanish.
	EXPECT_EQ(expand("a%%b%xc%", v), "a%bc");
}

TEST(CoreName, PidSuffix)
{
	auto v = values();

	EXPECT_EQ(expand("core", v, true), "core.1234");
	EXPECT_EQ(expand("core", v, false), "core");
	EXPECT_EQ(expand("core.%p", v, true), "core.1234");
	// The thread ID is not the process ID: the suffix still comes.
	EXPECT_EQ(expand("core.%i", v, true), "core.1235.1234");
}

TEST(CoreName, EscapesTaskAndHostValues)
{
	struct {
		const char *comm, *host, *pattern, *expect;
	} cases[] = {
		{"..", "h", "%e", "!."}, {".", "h", "%e", "!"},	  {"a/b/c", "h", "%e", "a!b!c"},
		{"x", "", "%h", "!"},	 {"x", "a/b", "d/%h", "d/a!b"}, {"...", "h", "%e", "..."},
	};
	for (const auto &c : cases) {
		auto v = values();
		v.comm = c.comm;
		v.hostname = c.host;
		EXPECT_EQ(expand(c.pattern, v), c.expect) << c.comm << " " << c.host;
	}
}

TEST(CoreName, LongNamesGrowTheBuffer)
{
	auto v = values();
	std::string pattern, expect;

	for (int i = 0; i < 20; i++) {
		pattern += "%t-";
		expect += "1700000000-";
	}
	EXPECT_EQ(expand(pattern.c_str(), v), expect);
}

// The helper's words: the template is split at its own blanks before expansion.
std::vector<std::string> helper_words(const char *pattern, const core_name_values &v)
{
	core_name cn;
	std::vector<std::string> words;
	int argc = core_name_expand(&cn, pattern, &v, true);

	for (int i = 0; i < argc; i++)
		words.emplace_back(cn.corename + cn.argv[i]);
	core_name_free(&cn);
	return words;
}

TEST(CoreName, HelperWords)
{
	auto v = values();

	EXPECT_EQ(helper_words("|/helper %p %e", v), (std::vector<std::string>{"/helper", "1234", "prog"}));
	// A task name with blanks stays one word: it cannot add options to the helper.
	v.comm = "x --opt";
	EXPECT_EQ(helper_words("| /helper  %e ", v), (std::vector<std::string>{"/helper", "x --opt"}));
	// No PID suffix for a helper.
	EXPECT_EQ(helper_words("|/helper", v), (std::vector<std::string>{"/helper"}));
}

} // namespace
