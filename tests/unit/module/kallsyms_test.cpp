// The image's symbol table as the build generates it, expanded and
// searched; the loaded modules' symbols after it.
#include <cstring>
#include <gtest/gtest.h>

extern "C" {
extern char fx_text[];
unsigned long fx_load_module(void);
int sprint_symbol(char *buffer, unsigned long address);
int sprint_symbol_no_offset(char *buffer, unsigned long address);
int sprint_backtrace(char *buffer, unsigned long address);
unsigned long kallsyms_lookup_name(const char *name);
int lookup_symbol_name(unsigned long addr, char *symname);
}

namespace {
unsigned long at(unsigned long off)
{
	return (unsigned long)fx_text + off;
}

std::string printed(int (*fn)(char *, unsigned long), unsigned long addr)
{
	char buf[256];
	int n = fn(buf, addr);
	EXPECT_EQ((size_t)n, strlen(buf));
	return buf;
}
} // namespace

TEST(Kallsyms, PrintsNameOffsetAndSize)
{
	struct {
		unsigned long off;
		const char *want;
	} cases[] = {
		{0x0, "first_func+0x0/0x40"},     /* the first of two symbols at one address */
		{0x3f, "first_func+0x3f/0x40"},
		{0x40, "second_func+0x0/0xc0"},
		{0x100, "static_helper+0x0/0x100"},
		{0x204, "cxx_helper+0x4/0xe00"},   /* a C++ name, demangled */
		{0x1000 + 300 * 0x10 + 4, "sym_300+0x4/0x10"}, /* past a marker */
		{0x1000 + 599 * 0x10, "sym_599+0x0/0xa90"},   /* to the next symbol, data */
		{0x5010, "init_func+0x10/0x100"}, /* the last symbol ends at the init text's end */
	};
	for (auto &c : cases)
		EXPECT_EQ(printed(sprint_symbol, at(c.off)), c.want) << std::hex << c.off;
	EXPECT_EQ(printed(sprint_symbol_no_offset, at(0x44)), "second_func");
}

TEST(Kallsyms, BacktraceAttributesAReturnAddressToTheCaller)
{
	/* Just past second_func's last instruction: still second_func, offset its size. */
	EXPECT_EQ(printed(sprint_backtrace, at(0x100)), "second_func+0xc0/0xc0");
}

TEST(Kallsyms, AddressesOutsideTextPrintInHex)
{
	char want[32];

	snprintf(want, sizeof(want), "0x%lx", at(0x4000));
	EXPECT_EQ(printed(sprint_symbol, at(0x4000)), want); /* data is not looked up */
	snprintf(want, sizeof(want), "0x%lx", at(0x3801));
	EXPECT_EQ(printed(sprint_symbol, at(0x3801)), want);
}

TEST(Kallsyms, LooksNamesUp)
{
	EXPECT_EQ(kallsyms_lookup_name("sym_599"), at(0x1000 + 599 * 0x10));
	EXPECT_EQ(kallsyms_lookup_name("static_helper"), at(0x100));
	EXPECT_EQ(kallsyms_lookup_name("some_data"), at(0x4000));
	EXPECT_EQ(kallsyms_lookup_name("sym_60"), 0u);
	EXPECT_EQ(kallsyms_lookup_name("__crc_some_data"), 0u); /* absolute values are left out */
	EXPECT_EQ(kallsyms_lookup_name("$a"), 0u);

	char name[128];
	ASSERT_EQ(lookup_symbol_name(at(0x1000 + 17 * 0x10 + 3), name), 0);
	EXPECT_STREQ(name, "sym_017");
}

TEST(Kallsyms, ModuleSymbolsFollowTheImage)
{
	static unsigned long base = fx_load_module();

	EXPECT_EQ(printed(sprint_symbol, base + 8), "mod_fn+0x8/0x20 [fxmod]");
	EXPECT_EQ(printed(sprint_symbol_no_offset, base), "mod_fn [fxmod]");
	EXPECT_EQ(kallsyms_lookup_name("mod_data"), base + 0x800);
	EXPECT_EQ(kallsyms_lookup_name("fxmod:mod_fn"), base);
	EXPECT_EQ(kallsyms_lookup_name("other:mod_fn"), 0u);
	char want[32];
	snprintf(want, sizeof(want), "0x%lx", base + 0x1000);
	EXPECT_EQ(printed(sprint_symbol, base + 0x1000), want); /* past the core area */
}
