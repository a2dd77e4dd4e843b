// Symbol lookup for host tests: a table of symbols the test registers,
// printed in the kernel's symbol forms.
#include <cstdio>
#include <string>
#include <vector>

namespace {
struct host_symbol {
	unsigned long addr, size;
	std::string name, module;
};
std::vector<host_symbol> &symbols()
{
	static std::vector<host_symbol> table;
	return table;
}
const host_symbol *lookup(unsigned long address)
{
	for (const host_symbol &s : symbols())
		if (address >= s.addr && address - s.addr < s.size)
			return &s;
	return nullptr;
}
std::string module_suffix(const host_symbol &s)
{
	return s.module.empty() ? std::string() : " [" + s.module + "]";
}
int print(char *buf, unsigned long lookup_at, unsigned long shown, bool offset)
{
	const host_symbol *s = lookup(lookup_at);
	if (!s)
		return std::sprintf(buf, "0x%lx", shown);
	if (!offset)
		return std::sprintf(buf, "%s%s", s->name.c_str(), module_suffix(*s).c_str());
	return std::sprintf(buf, "%s+%#lx/%#lx%s", s->name.c_str(), shown - s->addr, s->size,
			    module_suffix(*s).c_str());
}
} // namespace

void host_kallsyms_add(const char *name, unsigned long addr, unsigned long size, const char *module)
{
	symbols().push_back({addr, size, name, module ? module : ""});
}

extern "C" int sprint_symbol(char *buf, unsigned long address)
{
	return print(buf, address, address, true);
}

extern "C" int sprint_symbol_no_offset(char *buf, unsigned long address)
{
	return print(buf, address, address, false);
}

extern "C" int sprint_backtrace(char *buf, unsigned long address)
{
	return print(buf, address - 1, address, true);
}
