// The loader's file stages on small module files: the header and section
// refusals, the layout, and the ARM relocations with their veneers.
#include <gtest/gtest.h>

#include "fx_load.h"
#include "module_image.h"

using namespace modimg;


namespace {
constexpr int ENOEXEC_ = -8;
constexpr uint32_t FAR = 0x40000000; // where the test binds undefined symbols

fx_load_result load(const std::vector<uint8_t> &file)
{
	fx_load_result r;
	fx_load(file.data(), file.size(), &r);
	return r;
}

void put32(std::vector<uint8_t> &f, size_t at, uint32_t v)
{
	memcpy(f.data() + at, &v, 4);
}

uint32_t get32(const std::vector<uint8_t> &f, size_t at)
{
	uint32_t v;
	memcpy(&v, f.data() + at, 4);
	return v;
}

uint16_t get16(const std::vector<uint8_t> &f, size_t at)
{
	uint16_t v;
	memcpy(&v, f.data() + at, 2);
	return v;
}

std::vector<uint8_t> plain_module()
{
	return Image::module(Image::words({0xe12fff1e})).bytes();
}
} // namespace

TEST(ModuleFile, HeaderRefusals)
{
	std::vector<uint8_t> good = plain_module();
	ASSERT_EQ(load(good).err, 0);

	struct {
		const char *what;
		std::vector<uint8_t> file;
	} cases[] = {
		{"51 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 51)},
		{"magic", good}, {"ET_EXEC", good}, {"entry size 64", good}, {"machine", good},
		{"table one byte past the end", good}, {"no section names", good},
	};
	cases[1].file[3] = 'G';
	cases[2].file[16] = 2;
	cases[3].file[46] = 64;
	cases[4].file[18] = 3;
	uint32_t shoff = get32(good, 32);
	uint16_t shnum = get16(good, 48);
	/* The table ends exactly at the end of the file; one header more does not fit. */
	ASSERT_EQ(shoff + shnum * 40u, good.size());
	cases[5].file[48] = shnum + 1;
	cases[6].file[50] = 0;
	cases[6].file[51] = 0;
	for (auto &c : cases) {
		fx_load_result r = load(c.file);
		EXPECT_EQ(r.err, ENOEXEC_) << c.what;
		EXPECT_LE(r.stage, 2) << c.what;
	}
}

TEST(ModuleFile, SectionsMustLieInTheFile)
{
	std::vector<uint8_t> f = plain_module();
	uint32_t shoff = get32(f, 32);
	/* Section 1 (".text"): its size runs one byte past the end of the file. */
	uint32_t offset = get32(f, shoff + 40 + 16);
	put32(f, shoff + 40 + 20, f.size() - offset + 1);
	fx_load_result r = load(f);
	EXPECT_EQ(r.err, ENOEXEC_);
	EXPECT_EQ(r.stage, 2);

	/* Without the record: no module in the object. */
	Image m;
	m.add(".text", SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, Image::words({0}));
	EXPECT_EQ(load(m.bytes()).err, ENOEXEC_);
}

TEST(ModuleFile, BytesWrittenInPlaceAreTheirSectionsOwn)
{
	/* The record's layout fields come from the file: they are ignored. */
	Image m = Image::module(Image::words({0xe12fff1e}));
	std::vector<uint8_t> f = m.bytes();
	uint32_t shoff = get32(f, 32);
	const unsigned record = 5;
	uint32_t at = get32(f, shoff + record * 40 + 16);
	for (unsigned i = 0; i < fx_module_size(); i++)
		if (i < fx_module_name_offset() || i >= fx_module_name_offset() + 8)
			f[at + i] = 0xff;
	fx_load_result r = load(f);
	ASSERT_EQ(r.err, 0);
	EXPECT_EQ(r.core_size, load(plain_module()).core_size);

	/* A relocation table is sorted in place: over the header, or over another section. */
	Image rel = Image::module(Image::words({0, 0}));
	rel.rel(rel.text, {{0, rel.symbol("ext", 0, 0), R_ARM_ABS32}});
	std::vector<uint8_t> good = rel.bytes();
	ASSERT_EQ(load(good).err, 0);
	shoff = get32(good, 32);
	unsigned relsec = 0;
	for (unsigned i = 1; i < get16(good, 48); i++)
		if (get32(good, shoff + i * 40 + 4) == SHT_REL)
			relsec = i;
	ASSERT_NE(relsec, 0u);
	uint32_t text_off = get32(good, shoff + rel.text * 40 + 16);
	for (uint32_t off : {0u, text_off}) {
		std::vector<uint8_t> bad = good;
		put32(bad, shoff + relsec * 40 + 16, off);
		EXPECT_EQ(load(bad).err, ENOEXEC_) << "table at " << off;
	}
}

TEST(ModuleFile, LayoutPutsEachClassOnItsOwnPages)
{
	fx_load_result r = load(plain_module());
	ASSERT_EQ(r.err, 0);
	EXPECT_STREQ(r.name, "fxmod");
	/* Code, read-only data, writable data and the kept symbols: one page each. */
	EXPECT_EQ(r.text_size, 4096u);
	EXPECT_EQ(r.ro_size, 8192u);
	EXPECT_EQ(r.core_size % 4096, 0u);
	EXPECT_GT(r.core_size, r.ro_size);
	/* ".init.text", the whole symbol table and its descriptor. */
	EXPECT_GT(r.init_size, 0u);
	EXPECT_EQ(r.init_size % 4096, 0u);
}

TEST(ModuleRelocations, Words)
{
	Image m = Image::module(Image::words({0x10, 0x7ffffff0, 0xe3000000, 0xe3400000, 0xfffffffc}));
	unsigned ext = m.symbol("ext", 0, 0);
	unsigned local = m.symbol("local", 4, m.text, 0x02);
	m.rel(m.text, {{0, ext, R_ARM_ABS32},
		       {4, local, R_ARM_PREL31},
		       {8, ext, R_ARM_MOVW_ABS_NC},
		       {12, ext, R_ARM_MOVT_ABS},
		       {16, local, R_ARM_ABS32}});
	fx_load_result r = load(m.bytes());
	ASSERT_EQ(r.err, 0);
	EXPECT_EQ(r.text[0], FAR + 0x10);
	/* PREL31: (the addend 0x7ffffff0 as -16) + S - P, S = P = text+4: -16, bit 31 kept. */
	EXPECT_EQ(r.text[1], 0x7ffffff0u);
	EXPECT_EQ(r.text[2], 0xe3000000u); /* low half of 0x40000000: 0 */
	EXPECT_EQ(r.text[3], 0xe3440000u); /* high half: 0x4000 as imm4:imm12 */
	EXPECT_EQ(r.text[4], (uint32_t)(r.text_addr + 4 - 4));
}

TEST(ModuleRelocations, FarBranchesShareOneVeneer)
{
	/* Three calls to one far function, one to a near one in the same section. */
	Image m = Image::module(Image::words({0xebfffffe, 0xebfffffe, 0xeafffffe, 0xebfffffe, 0}));
	unsigned ext = m.symbol("ext", 0, 0);
	unsigned near_ = m.symbol("near", 16, m.text, 0x02);
	m.rel(m.text, {{0, ext, R_ARM_CALL}, {4, ext, R_ARM_CALL}, {8, ext, R_ARM_JUMP24},
		       {12, near_, R_ARM_CALL}});
	fx_load_result r = load(m.bytes());
	ASSERT_EQ(r.err, 0);
	/* Two fixed entries, then one for ext: consecutive records with one target share it. */
	EXPECT_EQ(r.core_plts, 3);
	EXPECT_EQ(r.plt_lit[2], FAR);
	auto target = [&](int i) {
		int32_t off = (int32_t)(r.text[i] << 8) >> 6;
		return (unsigned long)(r.text_addr + 4 * i + 8 + off);
	};
	unsigned long veneer = r.plt_addr + 2 * 4;
	EXPECT_EQ(target(0), veneer);
	EXPECT_EQ(target(1), veneer);
	EXPECT_EQ(target(2), veneer);
	EXPECT_EQ(r.text[2] >> 24, 0xeau); /* the condition and opcode are kept */
	EXPECT_EQ(target(3), r.text_addr + 16); /* in reach: no veneer */
}

TEST(ModuleRelocations, Refusals)
{
	struct {
		const char *what;
		uint32_t offset, type;
		bool undefined_sym;
	} cases[] = {
		{"last word of the section", 16, R_ARM_ABS32, true},
		{"three bytes from the end", 17, R_ARM_ABS32, true},
		{"a Thumb call", 0, R_ARM_THM_CALL, true},
		{"a call to Thumb code", 0, R_ARM_CALL, false},
	};
	int want[] = {0, ENOEXEC_, ENOEXEC_, ENOEXEC_};
	for (size_t i = 0; i < std::size(cases); i++) {
		Image m = Image::module(Image::words({0, 0, 0, 0, 0}));
		unsigned sym = cases[i].undefined_sym ? m.symbol("ext", 0, 0)
						      : m.symbol("thumb", 1, m.init_text, 0x02);
		m.rel(m.text, {{cases[i].offset, sym, cases[i].type}});
		EXPECT_EQ(load(m.bytes()).err, want[i]) << cases[i].what;
	}
}

TEST(ModuleRelocations, TheRecordTakesOnlyItsEntryPoints)
{
	for (uint32_t off : {fx_module_init_offset(), 0u}) {
		Image m = Image::module(Image::words({0}));
		m.rel(5 /* the record */, {{off, m.symbol("ext", 0, 0), R_ARM_ABS32}});
		EXPECT_EQ(load(m.bytes()).err, off ? 0 : ENOEXEC_) << "offset " << off;
	}
}

TEST(ModuleRelocations, MissingVeneerSectionsAreRefused)
{
	Image m;
	m.add(".text", SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, Image::words({0}));
	std::vector<uint8_t> record(fx_module_size());
	m.add(".gnu.linkonce.this_module", SHT_PROGBITS, SHF_ALLOC | SHF_WRITE, record, 8);
	fx_load_result r = load(m.bytes());
	EXPECT_EQ(r.err, ENOEXEC_);
	EXPECT_EQ(r.stage, 5);
}
