// report_bug and find_bug over a fixture bug table (kernel and module),
// the warning report and taint text, panic, and the exception tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "host.h"

#include <sys/mman.h>
#include <unistd.h>

extern "C" {
struct bug_entry {
	unsigned long bug_addr;
	const char *file;
	unsigned short line;
	unsigned short flags;
};
const bug_entry *find_bug(unsigned long bugaddr);
int report_bug(unsigned long bugaddr, void *regs);
void generic_bug_clear_once(void);
const char *print_tainted(void);
extern unsigned long tainted_mask;

unsigned long fx_text(int i);
unsigned long fx_mod_text(int i);
void fx_load_module(bool with_table);
unsigned int fx_module_num_bugs(void);
void fx_unload_module(void);
int fx_warn_once(int cond, int value);
int fx_warn_on(int cond);
void fx_panic(int value);
void fx_set_panic_on_warn(int v);

struct exception_table_entry {
	unsigned long insn, fixup;
};
void sort_extable(exception_table_entry *start, exception_table_entry *finish);
const exception_table_entry *search_extable(const exception_table_entry *base, size_t num,
					     unsigned long value);
// Trims a table as a module's would be, with its init region at [base, base+size).
unsigned int fx_trim_init_extable(exception_table_entry **table, unsigned int n, unsigned long base,
				  unsigned int size);
}

enum { NONE = 0, WARN = 1, BUG = 2 };

static size_t count(const std::string &s, const std::string &what)
{
	size_t n = 0;
	for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
		n++;
	return n;
}

TEST(ReportBug, KernelSites)
{
	host_log_clear();
	EXPECT_EQ(report_bug(fx_text(0), nullptr), BUG);
	EXPECT_EQ(host_log(), "\001d------------[ cut here ]------------\n"
			      "\0012kernel BUG at lib/vsprintf:1234!\n");

	host_log_clear();
	EXPECT_EQ(report_bug(fx_text(2), nullptr), BUG);
	EXPECT_EQ(host_log().rfind("\0012Kernel BUG at ", std::string::npos) != std::string::npos, true);
	EXPECT_NE(host_log().find(" [verbose debug info unavailable]\n"), std::string::npos);

	// Another instruction (even with a record), or no record: nothing printed.
	host_log_clear();
	EXPECT_EQ(report_bug(fx_text(1), nullptr), NONE);
	EXPECT_EQ(report_bug(fx_text(6), nullptr), NONE);
	EXPECT_EQ(host_log(), "");

	ASSERT_NE(find_bug(fx_text(3)), nullptr);
	EXPECT_EQ(find_bug(fx_text(3))->line, 55);
	EXPECT_EQ(find_bug(fx_text(7)), nullptr);
}

TEST(ReportBug, WarningRecordsOnceAndTaint)
{
	host_log_clear();
	tainted_mask = 0;
	EXPECT_EQ(report_bug(fx_text(3), nullptr), WARN);
	EXPECT_NE(host_log().find("\0014WARNING: CPU: 0 PID: 0 at mm/slab:55 "), std::string::npos);
	EXPECT_EQ(tainted_mask, 1UL << 5); // the record's taint, not the warning taint
	EXPECT_EQ(find_bug(fx_text(3))->flags & 4, 4);

	host_log_clear();
	EXPECT_EQ(report_bug(fx_text(3), nullptr), WARN);
	EXPECT_EQ(host_log(), ""); // once: done already

	generic_bug_clear_once();
	EXPECT_EQ(find_bug(fx_text(3))->flags & 4, 0);
	EXPECT_EQ(report_bug(fx_text(3), nullptr), WARN);
	EXPECT_EQ(count(host_log(), "WARNING: CPU: 0 PID: 0 at mm/slab:55"), 1u);

	// A warning record without the once flag reports every time.
	host_log_clear();
	EXPECT_EQ(report_bug(fx_text(4), nullptr), WARN);
	EXPECT_EQ(report_bug(fx_text(4), nullptr), WARN);
	EXPECT_EQ(count(host_log(), "at fs/inode:9"), 2u);
	EXPECT_EQ(tainted_mask, (1UL << 5) | (1UL << 6));
}

TEST(ReportBug, ModuleTableFoundUntilUnload)
{
	EXPECT_EQ(find_bug(fx_mod_text(0)), nullptr);
	fx_load_module(true);
	EXPECT_EQ(fx_module_num_bugs(), 2u);
	host_log_clear();
	EXPECT_EQ(report_bug(fx_mod_text(0), nullptr), BUG);
	EXPECT_NE(host_log().find("\0012kernel BUG at drivers/dummy:42!\n"), std::string::npos);
	EXPECT_EQ(report_bug(fx_mod_text(1), nullptr), WARN);
	EXPECT_EQ(report_bug(fx_mod_text(1), nullptr), WARN);
	EXPECT_EQ(count(host_log(), "at drivers/dummy:43"), 1u);
	generic_bug_clear_once(); // reaches module records too
	EXPECT_EQ(report_bug(fx_mod_text(1), nullptr), WARN);
	EXPECT_EQ(count(host_log(), "at drivers/dummy:43"), 2u);
	// The kernel's own sites are still found with the module listed.
	EXPECT_EQ(report_bug(fx_text(0), nullptr), BUG);
	fx_unload_module();
	EXPECT_EQ(find_bug(fx_mod_text(0)), nullptr);
	EXPECT_EQ(report_bug(fx_mod_text(0), nullptr), NONE);

	// A module without the section gets an empty table.
	fx_load_module(false);
	EXPECT_EQ(fx_module_num_bugs(), 0u);
	EXPECT_EQ(find_bug(fx_mod_text(0)), nullptr);
	fx_unload_module();
}

extern "C" bug_entry __start___bug_table[], __stop___bug_table[];

TEST(ReportBug, ClearOnceLeavesUnfiredRecordsUntouched)
{
	// The kernel's table becomes read-only after start-up: with no record
	// fired, clearing must not write to it.
	generic_bug_clear_once();
	long page = sysconf(_SC_PAGESIZE);
	uintptr_t lo = (uintptr_t)__start___bug_table & ~(uintptr_t)(page - 1);
	uintptr_t hi = ((uintptr_t)__stop___bug_table + page - 1) & ~(uintptr_t)(page - 1);
	ASSERT_EQ(mprotect((void *)lo, hi - lo, PROT_READ), 0);
	generic_bug_clear_once();
	ASSERT_EQ(mprotect((void *)lo, hi - lo, PROT_READ | PROT_WRITE), 0);
}

TEST(Warn, OnceFiresOnceAndTaintText)
{
	tainted_mask = 0;
	EXPECT_STREQ(print_tainted(), "Not tainted");
	host_log_clear();
	EXPECT_FALSE(fx_warn_once(0, 1));
	EXPECT_TRUE(fx_warn_once(1, 2));
	EXPECT_TRUE(fx_warn_once(1, 3)); // still true, but silent
	const std::string &log = host_log();
	EXPECT_EQ(count(log, "------------[ cut here ]------------\n"), 1u);
	EXPECT_EQ(count(log, "fx once"), 1u);
	EXPECT_NE(log.find("fx once 2\n"), std::string::npos);
	EXPECT_NE(log.find("\0014WARNING: CPU: 0 PID: 0 at tests/unit/lib_checks/bug_fixture.cpp:"),
		  std::string::npos);
	// Bit 9 is the ninth of the 17 flag characters.
	EXPECT_STREQ(print_tainted(), "Tainted:         W        ");

	host_log_clear();
	EXPECT_TRUE(fx_warn_on(1));
	EXPECT_TRUE(fx_warn_on(1));
	EXPECT_EQ(count(host_log(), "------------[ cut here ]------------\n"), 2u);
	tainted_mask |= 1UL << 14 | 1UL << 1 | 1UL << 17;
	EXPECT_STREQ(print_tainted(), "Tainted: F       W    L  T");
}

TEST(PanicDeathTest, MessageAndPanicOnWarn)
{
	EXPECT_DEATH(
		{
			setenv("NORVA_TEST_VERBOSE", "1", 1);
			fx_panic(3);
		},
		"Kernel panic - not syncing: boom 3\n.*---\\[ end Kernel panic - not syncing: boom 3 \\]---");
	EXPECT_DEATH(
		{
			setenv("NORVA_TEST_VERBOSE", "1", 1);
			fx_set_panic_on_warn(1);
			fx_warn_on(1);
		},
		"WARNING: CPU: 0 PID: 0 at .*Kernel panic - not syncing: panic_on_warn set ...");
}

TEST(Extable, SortAndSearch)
{
	EXPECT_EQ(search_extable(nullptr, 0, 0x1000), nullptr);
	exception_table_entry one = {0x8000, 0x9000};
	EXPECT_EQ(search_extable(&one, 1, 0x8000), &one);
	EXPECT_EQ(search_extable(&one, 1, 0x7ffc), nullptr);
	EXPECT_EQ(search_extable(&one, 1, 0x8004), nullptr);

	std::mt19937 rng(31);
	std::vector<exception_table_entry> t(500);
	for (auto &e : t) {
		// Addresses across the whole range: subtraction would misorder them.
		e.insn = rng() & ~3u;
		e.fixup = ~e.insn;
	}
	t[0].insn = 0xfffffffc;
	t[1].insn = 0;
	t[0].fixup = ~t[0].insn;
	t[1].fixup = ~t[1].insn;
	sort_extable(t.data(), t.data() + t.size());
	for (size_t i = 1; i < t.size(); i++)
		ASSERT_LE(t[i - 1].insn, t[i].insn);
	for (auto &e : t) {
		ASSERT_EQ(e.fixup, ~e.insn); // entries move whole
		const exception_table_entry *hit = search_extable(t.data(), t.size(), e.insn);
		ASSERT_NE(hit, nullptr);
		ASSERT_EQ(hit->insn, e.insn);
		ASSERT_EQ(search_extable(t.data(), t.size(), e.insn + 1), nullptr);
	}
}

TEST(Extable, TrimInitEntries)
{
	struct {
		std::vector<unsigned long> insns;
		std::vector<unsigned long> kept;
	} cases[] = {
		{{0x100, 0x104, 0x1fc}, {}},                          // all in init
		{{0x40, 0x80, 0x300}, {0x40, 0x80, 0x300}},           // none
		{{0x100, 0x180, 0x400, 0x404, 0x1f0}, {0x400, 0x404}}, // front and back
		{{0x0fc, 0x200}, {0x0fc, 0x200}},                     // just outside both ends
		{{}, {}},
	};
	for (auto &c : cases) {
		std::vector<exception_table_entry> t;
		for (unsigned long i : c.insns)
			t.push_back({i, i + 1});
		// The init region is 0x100..0x1ff; its entries sit at the table's ends.
		std::stable_partition(t.begin(), t.end(), [](auto &e) { return e.insn >= 0x100 && e.insn < 0x180; });
		exception_table_entry *table = t.data();
		unsigned int n = fx_trim_init_extable(&table, t.size(), 0x100, 0x100);
		std::vector<unsigned long> kept;
		for (unsigned i = 0; i < n; i++)
			kept.push_back(table[i].insn);
		EXPECT_EQ(kept, c.kept);
	}
}
