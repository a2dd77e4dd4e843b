// Registering tables of tunables: directories made and freed on demand,
// the table checks, duplicate and misplaced names, permanently empty
// directories, nested tables and the links of parallel sets.
#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "sysctl_host.h"

namespace {

int ints[8];

ctl_table file(const char *name, unsigned short mode = 0644, ::proc_handler *h = proc_dointvec,
	       void *data = ints, int maxlen = sizeof(int))
{
	ctl_table t{};
	t.procname = name;
	t.data = data;
	t.maxlen = maxlen;
	t.mode = mode;
	t.proc_handler = h;
	return t;
}

ctl_table dir(const char *name, ctl_table *child)
{
	ctl_table t{};
	t.procname = name;
	t.mode = 0555;
	t.child = child;
	return t;
}

// The names in the directory at path, or "<none>" when there is none.
std::string names(const char *path)
{
	char buf[512];
	return test_sysctl_names(path, buf, sizeof(buf)) < 0 ? "<none>" : buf;
}

// The log without level and continuation markers.
std::string log_text()
{
	std::string out;
	const std::string &log = host_log();
	for (size_t i = 0; i < log.size(); i++) {
		if (log[i] == '\001' && i + 1 < log.size())
			i++;
		else
			out += log[i];
	}
	return out;
}

bool logged(const std::string &text)
{
	return log_text().find(text) != std::string::npos;
}

struct Sysctl : ::testing::Test {
	long live;
	std::string top;
	void SetUp() override
	{
		host_log_clear();
		host_rcu_grace_period();
		live = host_kmalloc_live();
		top = names("");
	}
	// Everything a test registered is gone again, memory included.
	void TearDown() override
	{
		EXPECT_EQ(top, names(""));
		host_rcu_grace_period();
		EXPECT_EQ(live, host_kmalloc_live());
	}
};

TEST_F(Sysctl, DirectoriesAreMadeSharedAndFreed)
{
	ctl_table t1[] = {file("x"), file("y"), {}};
	ctl_table t2[] = {file("z"), {}};
	ctl_table_header *h1 = register_sysctl("a//b/", t1);
	ctl_table_header *h2 = register_sysctl("/a/c", t2);
	ASSERT_NE(nullptr, h1);
	ASSERT_NE(nullptr, h2);

	EXPECT_NE(std::string::npos, (" " + names("") + " ").find(" a "));
	EXPECT_EQ("b c", names("a"));
	EXPECT_EQ("x y", names("a/b"));
	EXPECT_EQ(S_DIR | 0555, test_sysctl_lookup("a")->mode);
	EXPECT_EQ(&t1[1], test_sysctl_lookup("a/b/y"));
	EXPECT_EQ(&t2[0], test_sysctl_lookup("a/c/z"));

	unregister_sysctl_table(h1);
	EXPECT_EQ("c", names("a"));
	EXPECT_EQ(nullptr, test_sysctl_lookup("a/b/x"));
	unregister_sysctl_table(h2);
	EXPECT_EQ("<none>", names("a"));
	unregister_sysctl_table(nullptr);
}

TEST_F(Sysctl, NamesAreOrderedBytewiseShorterFirst)
{
	ctl_table t[] = {file("ab"), file("b"), file("a"), file("abc"), file("B"), {}};
	ctl_table_header *h = register_sysctl("order", t);
	ASSERT_NE(nullptr, h);
	EXPECT_EQ("B a ab abc b", names("order"));
	unregister_sysctl_table(h);
}

TEST_F(Sysctl, DuplicateEntryIsRefusedAndTheFirstStays)
{
	ctl_table first[] = {file("x"), {}};
	ctl_table second[] = {file("w"), file("x"), {}};
	ctl_table_header *h = register_sysctl("dup", first);
	ASSERT_NE(nullptr, h);

	int dumps = test_dump_stacks();
	EXPECT_EQ(nullptr, register_sysctl("dup", second));
	EXPECT_TRUE(logged("sysctl duplicate entry: /dup//x\n")) << log_text();
	EXPECT_EQ(dumps + 1, test_dump_stacks());
	// The refused table's earlier entry is taken out again.
	EXPECT_EQ("x", names("dup"));
	EXPECT_EQ(&first[0], test_sysctl_lookup("dup/x"));
	unregister_sysctl_table(h);
}

TEST_F(Sysctl, TableChecksReportEveryFault)
{
	ctl_table child[] = {file("c"), {}};
	struct Row {
		ctl_table entry;
		const char *message;
	} rows[] = {
		{file("good", 0644), nullptr},
		{file("ro", 0444), nullptr},
		{file("m", 0755), "sysctl table check failed: chk/m bogus .mode 0755"},
		{file("m", 01644), "sysctl table check failed: chk/m bogus .mode 01644"},
		{file("u", 0644, proc_douintvec, ints, 8), "sysctl table check failed: chk/u array not allowed"},
		{file("um", 0644, proc_douintvec_minmax, ints, 8), "chk/um array not allowed"},
		{file("iv", 0644, proc_dointvec, ints, 8), nullptr},
		{file("d", 0644, proc_dointvec, nullptr), "sysctl table check failed: chk/d No data"},
		{file("s", 0644, proc_dostring, ints, 0), "sysctl table check failed: chk/s No maxlen"},
		{file("h", 0644, nullptr), "sysctl table check failed: chk/h No proc_handler"},
		{dir("n", child), "sysctl table check failed: chk/n Not a file"},
	};
	for (auto &row : rows) {
		host_log_clear();
		ctl_table t[] = {row.entry, {}};
		ctl_table_header *h = register_sysctl("chk", t);
		if (!row.message) {
			EXPECT_NE(nullptr, h) << row.entry.procname << log_text();
			EXPECT_EQ(row.entry.procname, names("chk"));
			unregister_sysctl_table(h);
			continue;
		}
		EXPECT_EQ(nullptr, h) << row.message;
		EXPECT_TRUE(logged(row.message)) << log_text();
		EXPECT_EQ("<none>", names("chk"));
	}

	// Every fault of every entry is reported before the table is refused.
	host_log_clear();
	ctl_table both[] = {file("m", 0755), file("ok"), file("d", 0700, proc_dointvec, nullptr), {}};
	EXPECT_EQ(nullptr, register_sysctl("chk", both));
	EXPECT_TRUE(logged("chk/m bogus .mode 0755"));
	EXPECT_TRUE(logged("chk/d No data"));
	EXPECT_TRUE(logged("chk/d bogus .mode 0700"));
}

TEST_F(Sysctl, FileWhereADirectoryIsNeeded)
{
	ctl_table f[] = {file("f"), {}};
	ctl_table x[] = {file("x"), {}};
	ctl_table_header *h = register_sysctl("top", f);
	ASSERT_NE(nullptr, h);
	EXPECT_EQ(nullptr, register_sysctl("top/f/deeper", x));
	EXPECT_TRUE(logged("sysctl could not get directory: /top//f -20\n")) << log_text();
	EXPECT_EQ("f", names("top"));
	unregister_sysctl_table(h);
}

TEST_F(Sysctl, PermanentlyEmptyDirectory)
{
	ctl_table x[] = {file("x"), {}};
	ctl_table_header *mp = register_sysctl("mp", sysctl_mount_point);
	ASSERT_NE(nullptr, mp);
	EXPECT_EQ("", names("mp"));

	EXPECT_EQ(nullptr, register_sysctl("mp", x));
	EXPECT_EQ(nullptr, register_sysctl("mp/sub", x));
	EXPECT_TRUE(logged("sysctl could not get directory: /mp//sub -30\n")) << log_text();
	EXPECT_EQ("", names("mp"));

	// A directory with entries cannot be made empty for good.
	ctl_table_header *ne = register_sysctl("ne", x);
	ASSERT_NE(nullptr, ne);
	EXPECT_EQ(nullptr, register_sysctl("ne", sysctl_mount_point));
	EXPECT_EQ("x", names("ne"));

	unregister_sysctl_table(ne);
	unregister_sysctl_table(mp);
}

TEST_F(Sysctl, NestedTablesBecomeOneRegistrationPerLevel)
{
	int v[3] = {};
	ctl_table sub[] = {file("g", 0644, proc_dointvec, &v[2]), {}};
	ctl_table mix[] = {file("f1", 0644, proc_dointvec, &v[0]), dir("sub", sub),
			   file("f2", 0644, proc_dointvec, &v[1]), {}};
	ctl_table top[] = {dir("mix", mix), {}};
	ctl_path path[] = {{"p1"}, {"p2"}, {nullptr}};

	ctl_table_header *h = register_sysctl_paths(path, top);
	ASSERT_NE(nullptr, h);
	EXPECT_EQ("f1 f2 sub", names("p1/p2/mix"));
	EXPECT_EQ("g", names("p1/p2/mix/sub"));
	// The files of a mixed table are a copy; a table of files only is used as given.
	ctl_table *f2 = test_sysctl_lookup("p1/p2/mix/f2");
	ASSERT_NE(nullptr, f2);
	EXPECT_NE(&mix[2], f2);
	EXPECT_EQ(&v[1], f2->data);
	EXPECT_EQ(&sub[0], test_sysctl_lookup("p1/p2/mix/sub/g"));

	unregister_sysctl_table(h);
	EXPECT_EQ("<none>", names("p1"));
}

TEST_F(Sysctl, NestedTableFailureUndoesTheLevelsBefore)
{
	ctl_table bad[] = {file("g", 0777), {}};
	ctl_table mix[] = {file("f1"), dir("sub", bad), {}};
	ctl_table top[] = {dir("mix", mix), {}};
	ctl_path path[] = {{nullptr}};

	EXPECT_EQ(nullptr, register_sysctl_paths(path, top));
	// The path of a nested level ends in "/" before the entry's own separator.
	EXPECT_TRUE(logged("sysctl table check failed: mix/sub//g bogus .mode 0777")) << log_text();
	EXPECT_EQ("<none>", names("mix"));
}

TEST_F(Sysctl, FlatTableThroughThePathList)
{
	ctl_table t[] = {file("only"), {}};
	ctl_table_header *h = register_sysctl_table(t);
	ASSERT_NE(nullptr, h);
	EXPECT_EQ(&t[0], test_sysctl_lookup("only"));
	unregister_sysctl_table(h);
}

TEST_F(Sysctl, SetsShareOneLinkPerName)
{
	int v0 = 0, v1 = 0;
	ctl_table base[] = {file("rmem"), {}};
	ctl_table ns0[] = {file("somaxconn", 0644, proc_dointvec, &v0), {}};
	ctl_table ns1[] = {file("somaxconn", 0644, proc_dointvec, &v1), {}};
	ctl_table_header *hb = register_sysctl("net/core", base);
	ASSERT_NE(nullptr, hb);

	ctl_table_header *h0 = __register_sysctl_table(test_ns_set(0), "net/core", ns0);
	ASSERT_NE(nullptr, h0);
	ctl_table *link = test_sysctl_lookup("net/core/somaxconn");
	ASSERT_NE(nullptr, link);
	EXPECT_EQ(S_LNK | 0777, link->mode);
	EXPECT_EQ((void *)test_ns_root(), link->data);
	EXPECT_EQ(1, test_sysctl_nreg("net/core/somaxconn"));

	ctl_table_header *h1 = __register_sysctl_table(test_ns_set(1), "net/core", ns1);
	ASSERT_NE(nullptr, h1);
	EXPECT_EQ(link, test_sysctl_lookup("net/core/somaxconn"));
	EXPECT_EQ(2, test_sysctl_nreg("net/core/somaxconn"));
	EXPECT_EQ("rmem somaxconn", names("net/core"));

	unregister_sysctl_table(h0);
	EXPECT_EQ(1, test_sysctl_nreg("net/core/somaxconn"));
	unregister_sysctl_table(h1);
	EXPECT_EQ("rmem", names("net/core"));

	int warnings = host_warnings();
	retire_sysctl_set(test_ns_set(0));
	EXPECT_EQ(warnings, host_warnings());
	unregister_sysctl_table(hb);
	EXPECT_FALSE(logged("link missing")) << log_text();
}

// Not in the fixture: the registration is kept for good.
TEST(SysctlIsa, PortsAreReadOnlyValues)
{
	register_isa_ports(0x1000, 0x2000, 2);
	EXPECT_EQ(S_DIR | 0555, test_sysctl_lookup("bus")->mode);
	EXPECT_EQ("membase portbase portshift", names("bus/isa"));
	struct {
		const char *path, *text;
	} rows[] = {{"bus/isa/membase", "4096\n"}, {"bus/isa/portbase", "8192\n"}, {"bus/isa/portshift", "2\n"}};
	for (auto &row : rows) {
		ctl_table *e = test_sysctl_lookup(row.path);
		ASSERT_NE(nullptr, e) << row.path;
		EXPECT_EQ(0444, e->mode);
		char buf[32] = {};
		size_t len = sizeof(buf);
		int64_t pos = 0;
		EXPECT_EQ(0, e->proc_handler(e, 0, buf, &len, &pos));
		EXPECT_EQ(row.text, std::string(buf, len)) << row.path;
	}
}

} // namespace
