// Start-up of the debug-message switches: the image's sites grouped into
// module tables, the "ddebug_query=" option and the "dyndbg" parameters of
// the boot command line.
#include <gtest/gtest.h>

#include <string>

#include "ddebug_host.h"
#include "host.h"

extern "C" {
extern char *saved_command_line;
int ddebug_setup_query(char *str);
}

namespace {

_ddebug *find(const char *fmt)
{
	unsigned int n;
	_ddebug *sites = test_verbose_sites(&n);
	for (unsigned int i = 0; i < n; i++)
		if (std::string(sites[i].format) == fmt)
			return &sites[i];
	return nullptr;
}

TEST(DynamicDebugBoot, TablesAndBootQueries)
{
	// An over-long option is refused and leaves nothing to run.
	std::string huge(1024, 'x');
	EXPECT_EQ(0, ddebug_setup_query(huge.data()));
	EXPECT_NE(std::string::npos, host_log().find("ddebug boot param string too large"));

	char query[] = "module beta +p";
	EXPECT_EQ(1, ddebug_setup_query(query));
	char cmdline[] = "console=ttyAMA0 alpha.dyndbg=+m dyndbg=\"func gamma_fn +l\" quiet "
			 "beta.other=1 alpha.dyndbg";
	saved_command_line = cmdline;
	host_log_clear();

	ASSERT_EQ(0, dynamic_debug_init());
	EXPECT_EQ(1, ddebug_init_success);
	EXPECT_NE(std::string::npos,
		  host_log().find("ddebug_query param name is deprecated, change it to dyndbg"));
	EXPECT_NE(std::string::npos, host_log().find("1 changes by ddebug_query"));
	// The command line itself is left as it was.
	EXPECT_EQ(std::string("console=ttyAMA0 alpha.dyndbg=+m dyndbg=\"func gamma_fn +l\" quiet "
			      "beta.other=1 alpha.dyndbg"),
		  saved_command_line);

	// "alpha.dyndbg=+m" and a bare "alpha.dyndbg" (+p) for both alpha runs,
	// "dyndbg=..." everywhere, "ddebug_query=" for beta.
	ASSERT_TRUE(find("alpha one\n") && find("alpha two\n") && find("beta one\n") && find("gamma one\n"));
	EXPECT_EQ(P | M, find("alpha one\n")->flags);
	EXPECT_EQ(P | M, find("alpha two\n")->flags);
	EXPECT_EQ(P, find("beta one\n")->flags);
	EXPECT_EQ(P | M | L, find("gamma one\n")->flags);
	EXPECT_TRUE(key_on(find("gamma one\n")));

	// Three runs of module names in section order give three tables, the
	// first name twice.
	std::string text = listing();
	size_t a1 = text.find("[alpha]alpha_fn"), b = text.find("[beta]beta_fn"),
	       g = text.find("[alpha]gamma_fn");
	ASSERT_NE(std::string::npos, a1);
	ASSERT_NE(std::string::npos, b);
	ASSERT_NE(std::string::npos, g);
	EXPECT_LT(a1, b);
	EXPECT_LT(b, g);
	EXPECT_NE(std::string::npos, text.find("tests/unit/dyndbg/dyndbg_kside.cpp:"));

	// Removing the name drops both of its tables.
	EXPECT_EQ(0, ddebug_remove_module("alpha"));
	text = listing();
	EXPECT_EQ(std::string::npos, text.find("[alpha]"));
	EXPECT_NE(std::string::npos, text.find("[beta]beta_fn =p \"beta one\\012\""));
}

} // namespace
