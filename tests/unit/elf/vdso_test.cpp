// The vDSO: removing the names of its entry points when the counter cannot
// be read from user mode (on a small image built here), and the library's
// time arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "elf_view.h"
#include "../../../arch/arm/kernel/vdso/vdso_time.h"

namespace {

// An ELF image with the sections the patching reads: .dynsym, .dynstr and
// the section-name table.
struct Image {
	alignas(4) unsigned char bytes[4096] = {};
	elf32_sym *syms;
	std::string dynstr;

	explicit Image(const std::vector<std::string> &names)
	{
		dynstr.push_back('\0');
		std::vector<uint32_t> offsets;
		for (auto &n : names) {
			offsets.push_back((uint32_t)dynstr.size());
			dynstr += n;
			dynstr.push_back('\0');
		}
		const char shstr[] = "\0.dynsym\0.dynstr\0.shstrtab";
		auto *h = (elf32_hdr *)bytes;
		std::memcpy(h->e_ident, "\177ELF", 4);
		h->e_shoff = 64;
		h->e_shnum = 4;
		h->e_shstrndx = 3;
		auto *sh = (elf32_shdr *)(bytes + 64);
		uint32_t sym_off = 512, str_off = 1024, shstr_off = 2048;
		sh[1] = {1, 11, 2, 0, sym_off, (uint32_t)((names.size() + 1) * 16), 2, 1, 4, 16};
		sh[2] = {9, 3, 2, 0, str_off, (uint32_t)dynstr.size(), 0, 0, 1, 0};
		sh[3] = {17, 3, 0, 0, shstr_off, sizeof(shstr), 0, 0, 1, 0};
		syms = (elf32_sym *)(bytes + sym_off);
		for (size_t i = 0; i < names.size(); i++)
			syms[i + 1].st_name = offsets[i];
		std::memcpy(bytes + str_off, dynstr.data(), dynstr.size());
		std::memcpy(bytes + shstr_off, shstr, sizeof(shstr));
	}

	void nullpatch(const char *name)
	{
		unsigned long size;
		auto *h = (const elf32_hdr *)bytes;
		auto *sym = (elf32_sym *)find_section(h, ".dynsym", &size);
		auto *str = (const char *)find_section(h, ".dynstr", nullptr);
		ASSERT_EQ(sym, syms);
		vdso_nullpatch_one(sym, size, str, name);
	}
};

TEST(Vdso, SectionsByName)
{
	Image img({"__vdso_gettimeofday"});
	unsigned long size = 99;
	auto *h = (const elf32_hdr *)img.bytes;

	EXPECT_EQ(find_section(h, ".dynstr", &size), img.bytes + 1024);
	EXPECT_EQ(size, img.dynstr.size());
	EXPECT_EQ(find_section(h, ".text", &size), nullptr);
	EXPECT_EQ(size, 0u);
}

TEST(Vdso, NullpatchRemovesTheFirstMatchOnly)
{
	Image img({"__vdso_gettimeofday_x", "__vdso_clock_gettime@NORVA_2.6", "__vdso_gettimeofday",
		   "__vdso_clock_gettime"});
	img.nullpatch("__vdso_gettimeofday");
	img.nullpatch("__vdso_clock_gettime");
	/* A longer name is another symbol; a version suffix is ignored; later copies stay. */
	EXPECT_NE(img.syms[1].st_name, 0u);
	EXPECT_EQ(img.syms[2].st_name, 0u);
	EXPECT_EQ(img.syms[3].st_name, 0u);
	EXPECT_NE(img.syms[4].st_name, 0u);
}

TEST(Vdso, NullpatchComparesAtMost63Characters)
{
	std::string longname(70, 'a'), first63(63, 'a');
	Image img({longname});
	img.nullpatch(first63.c_str());
	EXPECT_EQ(img.syms[1].st_name, 0u);
}

TEST(Vdso, TimeArithmetic)
{
	/* Shifted nanoseconds summing to 2.5 s: two more seconds and half a second. */
	u32 sec = 10;
	u64 ns = vdso_counter_ns(0, 0, ~0ull, 1, 2500000000ull << 4, 4);
	EXPECT_EQ(ns, 2500000000ull);
	vdso_normalise(&sec, &ns);
	EXPECT_EQ(sec, 12u);
	EXPECT_EQ(ns, 500000000u);

	/* The delta is masked: a 56-bit counter that wrapped counts forward. */
	u64 mask = (1ull << 56) - 1;
	EXPECT_EQ(vdso_counter_ns(5, mask - 4, mask, 16, 0, 0), 10u * 16);
	/* 999,999,999 stays. */
	sec = 0;
	ns = 999999999;
	vdso_normalise(&sec, &ns);
	EXPECT_EQ(sec, 0u);
	EXPECT_EQ(ns, 999999999u);
}

} // namespace
