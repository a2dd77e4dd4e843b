// A small module file for the loader's tests: an ELF relocatable object
// built section by section, with the record, the veneer placeholders and a
// symbol table, as the module build lays them out.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" unsigned int fx_module_size(void);
extern "C" unsigned int fx_module_name_offset(void);
extern "C" unsigned int fx_module_init_offset(void);

namespace modimg {

enum : uint32_t {
	SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_STRTAB = 3, SHT_NOBITS = 8, SHT_REL = 9,
	SHF_WRITE = 1, SHF_ALLOC = 2, SHF_EXECINSTR = 4,
	R_ARM_ABS32 = 2, R_ARM_THM_CALL = 10, R_ARM_CALL = 28, R_ARM_JUMP24 = 29,
	R_ARM_PREL31 = 42, R_ARM_MOVW_ABS_NC = 43, R_ARM_MOVT_ABS = 44,
};

struct Section {
	std::string name;
	uint32_t type, flags, align;
	std::vector<uint8_t> data;
	uint32_t link = 0, info = 0, entsize = 0;
	uint32_t nobits_size = 0;
};

struct Symbol {
	std::string name;
	uint32_t value;
	uint8_t info;  // binding << 4 | type
	uint16_t shndx;
};

struct Rel {
	uint32_t offset, sym, type;
};

class Image {
public:
	Image()
	{
		sections.push_back({"", 0, 0, 0, {}});
		symbols.push_back({"", 0, 0, 0});
	}

	// A section and its index.
	unsigned add(const std::string &name, uint32_t type, uint32_t flags, std::vector<uint8_t> data,
		     uint32_t align = 4)
	{
		sections.push_back({name, type, flags, align, std::move(data)});
		return sections.size() - 1;
	}

	static std::vector<uint8_t> words(std::initializer_list<uint32_t> w)
	{
		std::vector<uint8_t> out(w.size() * 4);
		memcpy(out.data(), std::data(w), out.size());
		return out;
	}

	unsigned symbol(const std::string &name, uint32_t value, uint16_t shndx, uint8_t info = 0x12)
	{
		symbols.push_back({name, value, info, shndx});
		return symbols.size() - 1;
	}

	// Relocations of section target.
	void rel(unsigned target, std::vector<Rel> r) { rels.push_back({target, std::move(r)}); }

	// The usual module: ".text" and ".init.text" code, the record, the
	// veneer placeholders and ".modinfo" with the name.
	static Image module(std::vector<uint8_t> text, std::vector<uint8_t> init_text = {0, 0, 0, 0})
	{
		Image m;
		m.text = m.add(".text", SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, std::move(text));
		m.init_text = m.add(".init.text", SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR,
				    std::move(init_text));
		m.add(".rodata", SHT_PROGBITS, SHF_ALLOC, words({1, 2}));
		m.add(".data", SHT_PROGBITS, SHF_ALLOC | SHF_WRITE, words({3}));
		std::vector<uint8_t> record(fx_module_size());
		memcpy(record.data() + fx_module_name_offset(), "fxmod", 6);
		m.add(".gnu.linkonce.this_module", SHT_PROGBITS, SHF_ALLOC | SHF_WRITE, record, 8);
		m.add(".plt", SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, {0}, 1);
		m.add(".init.plt", SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, {0}, 1);
		const char info[] = "name=fxmod\0\0vermagic=x";
		m.add(".modinfo", SHT_PROGBITS, SHF_ALLOC,
		      std::vector<uint8_t>(info, info + sizeof(info)), 1);
		return m;
	}

	// The file: header, section contents, then the section headers.
	std::vector<uint8_t> bytes() const
	{
		std::vector<Section> secs = sections;
		std::string strtab(1, '\0');
		std::vector<uint8_t> symtab;
		for (const Symbol &s : symbols) {
			uint32_t name = s.name.empty() ? 0 : strtab.size();
			if (!s.name.empty())
				strtab += s.name + '\0';
			uint8_t rec[16] = {};
			memcpy(rec, &name, 4);
			memcpy(rec + 4, &s.value, 4);
			rec[12] = s.info;
			memcpy(rec + 14, &s.shndx, 2);
			symtab.insert(symtab.end(), rec, rec + 16);
		}
		unsigned symidx = secs.size();
		secs.push_back({".symtab", SHT_SYMTAB, 0, 4, symtab, (uint32_t)symidx + 1, 1, 16});
		secs.push_back({".strtab", SHT_STRTAB, 0, 1, std::vector<uint8_t>(strtab.begin(), strtab.end())});
		for (const auto &[target, list] : rels) {
			std::vector<uint8_t> data;
			for (const Rel &r : list) {
				uint32_t w[2] = {r.offset, r.sym << 8 | r.type};
				data.insert(data.end(), (uint8_t *)w, (uint8_t *)w + 8);
			}
			secs.push_back({".rel" + sections[target].name, SHT_REL, 0, 4, data,
					(uint32_t)symidx, target, 8});
		}
		std::string shstr(1, '\0');
		std::vector<uint32_t> names;
		for (const Section &s : secs) {
			names.push_back(s.name.empty() ? 0 : shstr.size());
			if (!s.name.empty())
				shstr += s.name + '\0';
		}
		names.push_back(shstr.size());
		shstr += std::string(".shstrtab") + '\0';
		secs.push_back({".shstrtab", SHT_STRTAB, 0, 1, std::vector<uint8_t>(shstr.begin(), shstr.end())});

		std::vector<uint8_t> out(52);
		std::vector<uint32_t> offsets;
		for (const Section &s : secs) {
			while (out.size() % 8)
				out.push_back(0);
			offsets.push_back(out.size());
			if (s.type != SHT_NOBITS)
				out.insert(out.end(), s.data.begin(), s.data.end());
		}
		while (out.size() % 8)
			out.push_back(0);
		uint32_t shoff = out.size();
		for (size_t i = 0; i < secs.size(); i++) {
			const Section &s = secs[i];
			uint32_t size = s.type == SHT_NOBITS ? s.nobits_size : s.data.size();
			uint32_t h[10] = {names[i], s.type, s.flags, 0, offsets[i], size, s.link, s.info,
					  s.align, s.entsize};
			out.insert(out.end(), (uint8_t *)h, (uint8_t *)h + 40);
		}
		const uint8_t ident[16] = {0x7f, 'E', 'L', 'F', 1, 1, 1};
		memcpy(out.data(), ident, 16);
		uint16_t half[2] = {1 /* ET_REL */, 40 /* EM_ARM */};
		memcpy(out.data() + 16, half, 4);
		uint32_t version = 1, entry = 0, flags = 0x05000000;
		memcpy(out.data() + 20, &version, 4);
		memcpy(out.data() + 24, &entry, 4);
		memcpy(out.data() + 32, &shoff, 4);
		memcpy(out.data() + 36, &flags, 4);
		uint16_t tail[6] = {52, 0, 0, 40, (uint16_t)secs.size(), (uint16_t)(secs.size() - 1)};
		memcpy(out.data() + 40, tail, 12);
		return out;
	}

	unsigned text = 0, init_text = 0;

private:
	std::vector<Section> sections;
	std::vector<Symbol> symbols;
	std::vector<std::pair<unsigned, std::vector<Rel>>> rels;
};

} // namespace modimg
