// Program execution: the "#!" line parser, the argument-area limit, and
// the loader search with the script loader: the argument list a script's
// interpreter sees, nested interpreters up to the nesting limit, which
// failures end the search, the one module request for an unknown binary
// header, and the kill after the point of no return.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "exec_view.h"

namespace {

/* A 128-byte header: text, then fill bytes up to the end. */
std::string header(const std::string &text, char fill = '\0')
{
	std::string h = text.substr(0, EV_BUF_SIZE);
	h.resize(EV_BUF_SIZE, fill);
	return h;
}

struct ParseCase {
	const char *what;
	std::string buf;
	int ret;
	const char *name;
	const char *arg; /* nullptr: no argument */
};

TEST(ScriptLine, ParsesInterpreterAndOneArgument)
{
	const std::string long_name = "#!" + std::string(126, 'a');
	const std::string cut_arg = "#!/bin/sh " + std::string(118, 'b');
	const ParseCase cases[] = {
		{ "name only", header("#!/bin/sh\n"), 0, "/bin/sh", nullptr },
		{ "argument with inner blanks kept whole", header("#!/bin/sh -e -x\n"), 0, "/bin/sh",
		  "-e -x" },
		{ "blanks before the name skipped", header("#! \t /bin/sh -x\n"), 0, "/bin/sh", "-x" },
		{ "trailing blanks dropped", header("#!/bin/sh -x \t \n"), 0, "/bin/sh", "-x" },
		{ "trailing blank after the name only", header("#!/bin/sh\t\n"), 0, "/bin/sh", nullptr },
		{ "only the first line counts", header("#!/bin/sh\n-e\n"), 0, "/bin/sh", nullptr },
		{ "no name", header("#!\n"), -ENOEXEC, nullptr, nullptr },
		{ "blanks only on the line", header("#! \t \n"), -ENOEXEC, nullptr, nullptr },
		{ "no marker", header("#/bin/sh\n"), -ENOEXEC, nullptr, nullptr },
		{ "no line end, all blanks", header("#!", ' '), -ENOEXEC, nullptr, nullptr },
		{ "no line end, name runs to the end", header(long_name), -ENOEXEC, nullptr, nullptr },
		{ "no line end, argument cut at byte 127", header(cut_arg), 0, "/bin/sh",
		  "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
		  "bbbbbbbbbbbbbbbbbbbbbbbbbbbb" },
	};
	for (const auto &c : cases) {
		char name[EV_STR], arg[EV_STR];
		int has_arg;

		ASSERT_EQ(c.buf.size(), (size_t)EV_BUF_SIZE) << c.what;
		EXPECT_EQ(ev_parse(c.buf.data(), name, arg, &has_arg), c.ret) << c.what;
		if (c.ret)
			continue;
		EXPECT_STREQ(name, c.name) << c.what;
		EXPECT_EQ(has_arg, c.arg != nullptr) << c.what;
		if (c.arg)
			EXPECT_STREQ(arg, c.arg) << c.what;
	}
}

TEST(ArgumentArea, LimitFollowsTheStackLimit)
{
	constexpr unsigned long kKiB = 1024, kMiB = 1024 * kKiB, kInf = ~0UL;
	const struct {
		unsigned long size, stack_cur;
		bool fits;
	} cases[] = {
		{ 128 * kKiB, 0, true },            /* 32 pages pass whatever the limit */
		{ 128 * kKiB + 1, 512 * kKiB, false }, /* a quarter of 512 KiB is 128 KiB */
		{ 2 * kMiB, 8 * kMiB, true },
		{ 2 * kMiB + 1, 8 * kMiB, false },
		{ 6 * kMiB, kInf, true },           /* never more than 6 MiB */
		{ 6 * kMiB + 1, kInf, false },
		{ 6 * kMiB + 1, 64 * kMiB, false },
	};
	for (const auto &c : cases)
		EXPECT_EQ(ev_arg_size_fits(c.size, c.stack_cur), c.fits)
			<< c.size << " under a stack limit of " << c.stack_cur;
}

const std::string kElf = std::string("\177ELF\1\1\1", 7);

class Loaders : public ::testing::Test {
protected:
	void SetUp() override { ev_reset(); }

	void add(const std::string &name, const std::string &content)
	{
		ev_add_file(name.c_str(), content.data(), (int)content.size());
	}

	ev_result run(const std::string &path, std::vector<const char *> argv)
	{
		ev_result r;

		ev_exec(path.c_str(), argv.data(), (int)argv.size(), 0, &r);
		return r;
	}

	static std::vector<std::string> args(const ev_result &r)
	{
		return std::vector<std::string>(r.argv, r.argv + r.nargs);
	}

	/* Every file opened was released exactly once, write access restored first. */
	static void expect_files_balanced(const ev_result &r)
	{
		EXPECT_EQ(r.opens, r.puts);
		EXPECT_EQ(r.bad_puts, 0);
	}
};

TEST_F(Loaders, ScriptRunsInterpreterWithArgumentThenScriptPath)
{
	add("/s", "#!/bin/sh -e -x\n");
	add("/bin/sh", kElf);
	ev_result r = run("/s", { "s", "a1", "a2" });

	EXPECT_EQ(r.ret, 0);
	EXPECT_EQ(args(r), (std::vector<std::string>{ "/bin/sh", "-e -x", "/s", "a1", "a2" }));
	EXPECT_EQ(r.argc, 5);
	EXPECT_STREQ(r.loaded, "/bin/sh");
	EXPECT_STREQ(r.interp, "/bin/sh");
	expect_files_balanced(r);

	ev_reset();
	add("/t", "#!/bin/sh\n");
	add("/bin/sh", kElf);
	r = run("/t", { "t", "a1" });
	EXPECT_EQ(r.ret, 0);
	EXPECT_EQ(args(r), (std::vector<std::string>{ "/bin/sh", "/t", "a1" }));
	EXPECT_EQ(r.argc, 3);
}

TEST_F(Loaders, InterpreterMayBeAScript)
{
	add("/s1", "#!/s2 x\n");
	add("/s2", "#!/bin/sh\n");
	add("/bin/sh", kElf);
	ev_result r = run("/s1", { "s1", "a1" });

	EXPECT_EQ(r.ret, 0);
	EXPECT_EQ(args(r), (std::vector<std::string>{ "/bin/sh", "/s2", "x", "/s1", "a1" }));
	EXPECT_EQ(r.argc, 5);
	expect_files_balanced(r);
}

TEST_F(Loaders, SixNestedLoadersRunTheSeventhFailsWithELOOP)
{
	/* chain(n): n scripts /c0 .. /c(n-1), each naming the next, then a binary. */
	auto chain = [this](int scripts) {
		ev_reset();
		for (int i = 0; i < scripts; i++)
			add("/c" + std::to_string(i), "#!/c" + std::to_string(i + 1) + "\n");
		add("/c" + std::to_string(scripts), kElf);
		return run("/c0", { "c0" });
	};

	ev_result ok = chain(5);
	EXPECT_EQ(ok.ret, 0);
	EXPECT_STREQ(ok.loaded, "/c5");
	EXPECT_EQ(ok.nargs, 6);
	expect_files_balanced(ok);

	ev_result deep = chain(6);
	EXPECT_EQ(deep.ret, -ELOOP);
	EXPECT_STREQ(deep.loaded, "");
	expect_files_balanced(deep);
}

TEST_F(Loaders, ScriptFailures)
{
	/* A line that cannot be used: the script file is already given up, the search ends. */
	add("/bad", "#!\n");
	ev_result r = run("/bad", { "bad" });
	EXPECT_EQ(r.ret, -ENOEXEC);
	EXPECT_FALSE(r.file_held);
	EXPECT_STREQ(r.loaded, "");
	EXPECT_EQ(r.module_requests, 0);
	expect_files_balanced(r);

	/* A missing interpreter is the open's error. */
	ev_reset();
	add("/s", "#!/nope\n");
	r = run("/s", { "s" });
	EXPECT_EQ(r.ret, -ENOENT);
	expect_files_balanced(r);

	/* Named through a close-on-exec directory descriptor: the interpreter could not open it. */
	ev_reset();
	add("/dev/fd/3/s", "#!/bin/sh\n");
	add("/bin/sh", kElf);
	ev_exec("/dev/fd/3/s", nullptr, 0, 4, &r);
	EXPECT_EQ(r.ret, -ENOENT);
	EXPECT_TRUE(r.file_held);
	EXPECT_STREQ(r.loaded, "");
	expect_files_balanced(r);
}

TEST_F(Loaders, UnknownFormats)
{
	/* Printable first bytes: every loader refuses, and no module is asked for. */
	ev_insert_refusing_loader();
	add("/text", "abcdef\n");
	ev_result r = run("/text", { "text" });
	EXPECT_EQ(r.ret, -ENOEXEC);
	EXPECT_TRUE(r.file_held);
	EXPECT_EQ(r.module_requests, 0);
	expect_files_balanced(r);

	/* A binary header: one module request named by bytes 2 and 3, little-endian. */
	ev_reset();
	add("/bin", std::string("\177ELG", 4));
	r = run("/bin", { "bin" });
	EXPECT_EQ(r.ret, -ENOEXEC);
	EXPECT_EQ(r.module_requests, 1);
	EXPECT_STREQ(r.module, "binfmt-474c");

	/* A module that loads gets one more walk of the list, not another request. */
	ev_reset();
	ev_set_module_result(0);
	add("/bin", std::string("\177ELG", 4));
	r = run("/bin", { "bin" });
	EXPECT_EQ(r.ret, -ENOEXEC);
	EXPECT_EQ(r.module_requests, 1);
}

TEST_F(Loaders, FailureAfterThePointOfNoReturnKills)
{
	add("/bin/prog", kElf);
	ev_result r = run("/bin/prog", { "prog" });
	EXPECT_EQ(r.ret, 0);
	EXPECT_EQ(r.segv, 0);

	ev_reset();
	ev_set_fails_late(1);
	add("/bin/prog", kElf);
	r = run("/bin/prog", { "prog" });
	EXPECT_EQ(r.ret, -EFAULT);
	EXPECT_EQ(r.segv, 1);
}

} // namespace
