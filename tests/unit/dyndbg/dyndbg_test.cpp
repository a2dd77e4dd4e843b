// Debug-message switches: the query language, the control file's write and
// listing, module tables and the printed prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddebug_host.h"
#include "host.h"

namespace {

_ddebug site(const char *mod, const char *file, const char *func, unsigned line, const char *fmt)
{
	_ddebug d{};
	d.modname = mod;
	d.filename = file;
	d.function = func;
	d.lineno = line;
	d.format = fmt;
	return d;
}

// Four sites of module alpha, one of module beta.
struct Sites : ::testing::Test {
	_ddebug alpha[4] = {
		site("alpha", "lib/x1.cpp", "bar_one", 10, "hello %d\n"),
		site("alpha", "lib/x2.cpp", "bar_two", 15, "world\n"),
		site("alpha", "drivers/y.cpp", "foo", 20, "tab\there \"q\"\n"),
		site("alpha", "lib/x1.cpp", "baz", 25, "a b c\n"),
	};
	_ddebug beta[1] = {site("beta", "kernel/z.cpp", "bar_three", 5, "beta msg\n")};

	void SetUp() override
	{
		ASSERT_EQ(0, ddebug_add_module(alpha, 4, "alpha"));
		ASSERT_EQ(0, ddebug_add_module(beta, 1, "beta"));
		host_log_clear();
	}
	void TearDown() override
	{
		ddebug_remove_module("alpha");
		ddebug_remove_module("beta");
	}

	std::vector<_ddebug *> all() { return {&alpha[0], &alpha[1], &alpha[2], &alpha[3], &beta[0]}; }

	std::vector<unsigned> flags()
	{
		std::vector<unsigned> v;
		for (auto *d : all()) {
			// The key is on exactly when the site prints.
			EXPECT_EQ(bool(d->flags & P), key_on(d)) << d->function;
			v.push_back(d->flags);
		}
		return v;
	}

	void reset()
	{
		std::string q = "=_";
		ddebug_exec_queries(q.data(), nullptr);
		host_log_clear();
	}
};

int exec(const char *text, const char *mod = nullptr)
{
	std::string q = text;
	return ddebug_exec_queries(q.data(), mod);
}

TEST_F(Sites, QueriesSelectSitesAndSetFlags)
{
	struct Row {
		const char *query;
		int matches;
		std::vector<unsigned> expect;
	} rows[] = {
		{"module alpha +p", 4, {P, P, P, P, 0}},
		{"module al?h* +p", 4, {P, P, P, P, 0}},
		{"func bar* +p", 3, {P, P, 0, 0, P}},
		{"file lib/x* line 10-20 =pmfl", 2, {P | M | F | L, P | M | F | L, 0, 0, 0}},
		{"file x1.cpp +p", 2, {P, 0, 0, P, 0}},
		{"file drivers/y.cpp +p", 1, {0, 0, P, 0, 0}},
		{"format \"a b\" +p", 1, {0, 0, 0, P, 0}},
		{"format a\\040b +p", 1, {0, 0, 0, P, 0}},
		{"format 'world' +p", 1, {0, P, 0, 0, 0}},
		{"line 5- +p", 5, {P, P, P, P, P}},
		{"line 15- +p", 3, {0, P, P, P, 0}},
		{"line -7 +p", 1, {0, 0, 0, 0, P}},
		{"line 15 +p", 1, {0, P, 0, 0, 0}},
		{"'func' 'foo' +t", 1, {0, 0, T, 0, 0}},
		{"module beta func bar_three +pm", 1, {0, 0, 0, 0, P | M}},
		{"  module alpha func baz +p # a comment", 1, {0, 0, 0, P, 0}},
		{"+p", 5, {P, P, P, P, P}},
		{"func nothing +p", 0, {0, 0, 0, 0, 0}},
	};
	for (const auto &row : rows) {
		reset();
		EXPECT_EQ(row.matches, exec(row.query)) << row.query;
		EXPECT_EQ(row.expect, flags()) << row.query;
	}
}

TEST_F(Sites, OperatorsAddRemoveAndSet)
{
	ASSERT_EQ(1, exec("func foo +p"));
	EXPECT_EQ(1, exec("func foo +m"));
	EXPECT_EQ(P | M, alpha[2].flags);
	EXPECT_TRUE(key_on(&alpha[2]));

	EXPECT_EQ(1, exec("func foo -p"));
	EXPECT_EQ(M, alpha[2].flags);
	EXPECT_FALSE(key_on(&alpha[2]));

	EXPECT_EQ(1, exec("func foo =pl"));
	EXPECT_EQ(P | L, alpha[2].flags);
	EXPECT_EQ(1, exec("func foo =_"));
	EXPECT_EQ(0u, alpha[2].flags);
	EXPECT_FALSE(key_on(&alpha[2]));
	// An operator alone: '=' clears, '+' and '-' change nothing.
	exec("func foo =pmflt");
	EXPECT_EQ(P | M | F | L | T, alpha[2].flags);
	exec("func foo +");
	exec("func foo -");
	EXPECT_EQ(P | M | F | L | T, alpha[2].flags);
	exec("func foo =");
	EXPECT_EQ(0u, alpha[2].flags);
}

TEST_F(Sites, BadQueriesFailAndChangeNothing)
{
	struct Row {
		const char *query;
		const char *message;
	} rows[] = {
		{"func foo", "bad flag-op f, at start of foo"},
		{"func foo p", "bad flag-op p, at start of p"},
		{"func foo +px", "unknown flag 'x' in \"x\""},
		{"func +p", "expecting pairs of match-spec <value>"},
		{"fun foo +p", "unknown keyword \"fun\""},
		{"func a func b +p", "match-spec:func val:a overridden by b"},
		{"line 20-10 +p", "last-line:10 < 1st-line:20"},
		{"line 1x +p", "bad line-number: 1x"},
		{"line 1-2y +p", "bad line-number: 2y"},
		{"line 1 line 2 +p", "match-spec: line used 2x"},
		{"func 'foo +p", "unclosed quote: foo +p"},
		{"a 1 b 2 c 3 d 4 e +p", "too many words, legal max <=9"},
		{"# only a comment word", nullptr},
	};
	for (const auto &row : rows) {
		reset();
		int rc = exec(row.query);
		if (!row.message) { // a comment is no query at all
			EXPECT_EQ(0, rc) << row.query;
			continue;
		}
		EXPECT_EQ(-DD_EINVAL, rc) << row.query;
		EXPECT_NE(std::string::npos, host_log().find(row.message)) << row.query << "\n" << host_log();
		EXPECT_NE(std::string::npos, host_log().find("failed")) << row.query;
		EXPECT_EQ((std::vector<unsigned>{0, 0, 0, 0, 0}), flags()) << row.query;
	}
	// A restricted query may not name a module of its own.
	reset();
	EXPECT_EQ(-DD_EINVAL, exec("module beta +p", "alpha"));
	EXPECT_NE(std::string::npos, host_log().find("match-spec:module val:alpha overridden by beta"));
}

TEST_F(Sites, FailingQueryDoesNotStopTheOthers)
{
	EXPECT_EQ(-DD_EINVAL, exec("func foo +p; func bar_one +x\n module beta +p"));
	EXPECT_EQ((std::vector<unsigned>{0, 0, P, 0, P}), flags());

	reset();
	// Without failures the matches of every query are summed; empty
	// pieces and comments are skipped.
	EXPECT_EQ(6, exec("func foo +p;;\n# comment\n module alpha +m ; ;module beta +p\n"));
	EXPECT_EQ((std::vector<unsigned>{M, M, P | M, M, P}), flags());
	EXPECT_EQ(0, exec(""));
}

TEST_F(Sites, RestrictedQueriesStayInTheirModule)
{
	EXPECT_EQ(1, exec("func bar* +p", "beta"));
	EXPECT_EQ((std::vector<unsigned>{0, 0, 0, 0, P}), flags());
	EXPECT_EQ(0, exec("+p", "gamma"));
}

TEST_F(Sites, ModuleParameter)
{
	char dyndbg[] = "dyndbg", other[] = "other", val[] = "func bar_one =pm", x[] = "x";
	EXPECT_EQ(0, ddebug_dyndbg_module_param_cb(dyndbg, nullptr, "beta"));
	EXPECT_EQ((std::vector<unsigned>{0, 0, 0, 0, P}), flags());
	EXPECT_EQ(0, ddebug_dyndbg_module_param_cb(dyndbg, val, "alpha"));
	EXPECT_EQ((std::vector<unsigned>{P | M, 0, 0, 0, P}), flags());
	EXPECT_EQ(-DD_ENOENT, ddebug_dyndbg_module_param_cb(other, x, "alpha"));
	EXPECT_EQ((std::vector<unsigned>{P | M, 0, 0, 0, P}), flags());
}

TEST_F(Sites, ControlWriteLimits)
{
	int64_t pos = 0;
	std::string q = "module alpha +p";
	q.resize(4095, ' ');
	EXPECT_EQ(4095, ddebug_proc_write(nullptr, q.data(), q.size(), &pos));
	EXPECT_EQ(4095, pos);
	EXPECT_EQ((std::vector<unsigned>{P, P, P, P, 0}), flags());

	reset();
	q.resize(4096, ' ');
	EXPECT_EQ(-DD_E2BIG, ddebug_proc_write(nullptr, q.data(), q.size(), &pos));
	EXPECT_NE(std::string::npos, host_log().find("expected <4096 bytes into control"));
	EXPECT_EQ((std::vector<unsigned>{0, 0, 0, 0, 0}), flags());
	EXPECT_EQ(4095, pos);

	EXPECT_EQ(0, ddebug_proc_write(nullptr, q.data(), 0, &pos));

	// The text need not be terminated; a failing query's error is returned.
	const char text[] = "module beta +pXXXX";
	EXPECT_EQ(14, ddebug_proc_write(nullptr, text, 14, &pos));
	EXPECT_EQ(P, beta[0].flags);
	EXPECT_EQ(-DD_EINVAL, ddebug_proc_write(nullptr, "module beta +q", 14, &pos));
	EXPECT_EQ(4095 + 14, pos);
}

TEST_F(Sites, ListingShowsEverySiteEscaped)
{
	exec("func foo +pmflt; func bar_three +p");
	const std::string header = "# filename:lineno [module]function flags format\n";
	const std::string lines[] = {
		"lib/x1.cpp:10 [alpha]bar_one =_ \"hello %d\\012\"\n",
		"lib/x2.cpp:15 [alpha]bar_two =_ \"world\\012\"\n",
		"drivers/y.cpp:20 [alpha]foo =pmflt \"tab\\011here \\042q\\042\\012\"\n",
		"lib/x1.cpp:25 [alpha]baz =_ \"a b c\\012\"\n",
		"kernel/z.cpp:5 [beta]bar_three =p \"beta msg\\012\"\n",
	};
	std::string full = header;
	for (const auto &l : lines)
		full += l;
	EXPECT_EQ(full, listing());

	// A reader that resumes at record n gets the n-th record next.
	for (int n = 1; n <= 5; n++) {
		std::string rest;
		for (int i = n - 1; i < 5; i++)
			rest += lines[i];
		EXPECT_EQ(rest, listing(n)) << n;
	}
	EXPECT_EQ("", listing(6));
}

TEST_F(Sites, ListingWithoutTablesIsTheHeader)
{
	ddebug_remove_module("alpha");
	ddebug_remove_module("beta");
	EXPECT_EQ("# filename:lineno [module]function flags format\n", listing());
}

TEST_F(Sites, RemovingModules)
{
	_ddebug again[1] = {site("alpha", "lib/w.cpp", "w", 1, "w\n")};
	ASSERT_EQ(0, ddebug_add_module(again, 1, "alpha"));
	// Tables are appended; one removal drops every table of the name.
	EXPECT_NE(std::string::npos, listing().find("[beta]bar_three =_ \"beta msg\\012\"\nlib/w.cpp:1 [alpha]w"));
	EXPECT_EQ(0, ddebug_remove_module("alpha"));
	EXPECT_EQ(-DD_ENOENT, ddebug_remove_module("alpha"));
	EXPECT_EQ(0, exec("module alpha +p"));
	EXPECT_EQ(std::string::npos, listing().find("[alpha]"));
	EXPECT_EQ(0u, alpha[0].flags);
}

TEST_F(Sites, PrintedPrefix)
{
	struct Row {
		unsigned flags;
		const char *expect;
	} rows[] = {
		{P, "\0017hello 7\n"},
		{P | T, "\0017[0] hello 7\n"},
		{P | T | M, "\0017[0] alpha: hello 7\n"},
		{P | M | F | L, "\0017alpha:bar_one:10: hello 7\n"},
		{P | L, "\0017" "10: hello 7\n"},
	};
	for (const auto &row : rows) {
		host_log_clear();
		alpha[0].flags = row.flags;
		__dynamic_pr_debug(&alpha[0], "hello %d\n", 7);
		EXPECT_EQ(row.expect, host_log()) << row.flags;
	}

	host_log_clear();
	alpha[0].flags = P | T | M;
	test_print_in_irq(&alpha[0]);
	EXPECT_EQ("\0017<intr> alpha: from irq\n", host_log());

	// A prefix longer than its buffer is cut to 63 characters.
	std::string longname(100, 'n');
	_ddebug big = site(longname.c_str(), "f.cpp", "f", 1, "x\n");
	big.flags = P | M;
	host_log_clear();
	__dynamic_pr_debug(&big, "x\n");
	EXPECT_EQ("\0017" + std::string(63, 'n') + "x\n", host_log());
}

} // namespace
