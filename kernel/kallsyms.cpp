// SPDX-License-Identifier: GPL-2.0
/*
 * The image's own symbol table: the build links the compressed tables in
 * (scripts/kallsyms.py); these expand them, find the symbol containing an
 * address and the address of a name, and print symbols in the %pS forms.
 * Addresses outside the image's text are asked of the loaded modules.
 */
#include <norva/kallsyms.h>
#include <norva/kernel.h>
#include <norva/module.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <asm/elf.h>
#include <asm/sections.h>

extern "C" {
/* The tables, generated at link time. */
extern const u32 kallsyms_num_syms;
extern const unsigned long kallsyms_relative_base;
extern const u32 kallsyms_offsets[];
extern const u8 kallsyms_names[];
extern const u32 kallsyms_markers[];
extern const char kallsyms_token_table[];
extern const u16 kallsyms_token_index[];
}

static inline bool is_kernel_inittext(unsigned long addr)
{
	return addr >= (unsigned long)_sinittext && addr <= (unsigned long)_einittext;
}

static inline bool is_kernel_text(unsigned long addr)
{
	return (addr >= (unsigned long)_stext && addr <= (unsigned long)_etext) ||
	       in_gate_area_no_mm(addr);
}

static bool is_ksym_addr(unsigned long addr)
{
	return is_kernel_text(addr) || is_kernel_inittext(addr);
}

static unsigned long kallsyms_sym_address(unsigned int idx)
{
	return kallsyms_relative_base + (u32)kallsyms_offsets[idx];
}

/*
 * Expands the entry at off into result (at most maxlen bytes with the NUL),
 * leaving out its type letter; returns the offset of the next entry.
 */
static unsigned int kallsyms_expand_symbol(unsigned int off, char *result, size_t maxlen)
{
	const u8 *data = &kallsyms_names[off];
	unsigned int len = *data++;
	bool skipped_first = false;

	off += len + 1;
	while (len--) {
		const char *tptr = &kallsyms_token_table[kallsyms_token_index[*data++]];

		for (; *tptr; tptr++) {
			if (!skipped_first) {
				skipped_first = true;
				continue;
			}
			if (maxlen <= 1)
				goto out;
			*result++ = *tptr;
			maxlen--;
		}
	}
out:
	if (maxlen)
		*result = '\0';
	return off;
}

/* The type letter of the entry at off: the first character of its first token. */
static char kallsyms_get_symbol_type(unsigned int off)
{
	return kallsyms_token_table[kallsyms_token_index[kallsyms_names[off + 1]]];
}

/* The offset in kallsyms_names of entry pos: from its marker, skip the rest. */
static unsigned int get_symbol_offset(unsigned long pos)
{
	const u8 *name = &kallsyms_names[kallsyms_markers[pos >> 8]];

	for (unsigned long i = 0; i < (pos & 0xFF); i++)
		name += *name + 1;
	return (unsigned int)(name - kallsyms_names);
}

static unsigned long get_symbol_pos(unsigned long addr, unsigned long *symbolsize,
				    unsigned long *offset)
{
	unsigned long symbol_start, symbol_end = 0;
	unsigned long low = 0, high = kallsyms_num_syms, mid;

	while (high - low > 1) {
		mid = low + (high - low) / 2;
		if (kallsyms_sym_address(mid) <= addr)
			low = mid;
		else
			high = mid;
	}
	/* Of several symbols at one address, the first listed. */
	while (low && kallsyms_sym_address(low - 1) == kallsyms_sym_address(low))
		--low;
	symbol_start = kallsyms_sym_address(low);

	for (unsigned long i = low + 1; i < kallsyms_num_syms; i++) {
		if (kallsyms_sym_address(i) > symbol_start) {
			symbol_end = kallsyms_sym_address(i);
			break;
		}
	}
	if (!symbol_end)
		symbol_end = is_kernel_inittext(addr) ? (unsigned long)_einittext
						      : (unsigned long)_etext;
	if (symbolsize)
		*symbolsize = symbol_end - symbol_start;
	if (offset)
		*offset = addr - symbol_start;
	return low;
}

extern "C" {

unsigned long kallsyms_lookup_name(const char *name)
{
	char namebuf[KSYM_NAME_LEN];
	unsigned int off = 0;

	for (unsigned long i = 0; i < kallsyms_num_syms; i++) {
		off = kallsyms_expand_symbol(off, namebuf, sizeof(namebuf));
		if (!strcmp(namebuf, name))
			return kallsyms_sym_address(i);
	}
	return module_kallsyms_lookup_name(name);
}

int kallsyms_on_each_symbol(int (*fn)(void *, const char *, struct module *, unsigned long),
			    void *data)
{
	char namebuf[KSYM_NAME_LEN];
	unsigned int off = 0;
	int ret;

	for (unsigned long i = 0; i < kallsyms_num_syms; i++) {
		off = kallsyms_expand_symbol(off, namebuf, sizeof(namebuf));
		ret = fn(data, namebuf, nullptr, kallsyms_sym_address(i));
		if (ret)
			return ret;
	}
	return module_kallsyms_on_each_symbol(fn, data);
}

int kallsyms_lookup_size_offset(unsigned long addr, unsigned long *symbolsize,
				unsigned long *offset)
{
	char namebuf[KSYM_NAME_LEN];

	if (is_ksym_addr(addr)) {
		get_symbol_pos(addr, symbolsize, offset);
		return 1;
	}
	return !!module_address_lookup(addr, symbolsize, offset, nullptr, namebuf);
}

const char *kallsyms_lookup(unsigned long addr, unsigned long *symbolsize,
			    unsigned long *offset, char **modname, char *namebuf)
{
	namebuf[KSYM_NAME_LEN - 1] = 0;
	namebuf[0] = 0;

	if (is_ksym_addr(addr)) {
		unsigned long pos = get_symbol_pos(addr, symbolsize, offset);

		kallsyms_expand_symbol(get_symbol_offset(pos), namebuf, KSYM_NAME_LEN);
		if (modname)
			*modname = nullptr;
		return namebuf;
	}
	return module_address_lookup(addr, symbolsize, offset, modname, namebuf);
}

int lookup_symbol_name(unsigned long addr, char *symname)
{
	symname[0] = '\0';
	symname[KSYM_NAME_LEN - 1] = '\0';

	if (is_ksym_addr(addr)) {
		unsigned long pos = get_symbol_pos(addr, nullptr, nullptr);

		kallsyms_expand_symbol(get_symbol_offset(pos), symname, KSYM_NAME_LEN);
		return 0;
	}
	return lookup_module_symbol_name(addr, symname);
}

int lookup_symbol_attrs(unsigned long addr, unsigned long *size, unsigned long *offset,
			char *modname, char *name)
{
	name[0] = '\0';
	name[KSYM_NAME_LEN - 1] = '\0';

	if (is_ksym_addr(addr)) {
		unsigned long pos = get_symbol_pos(addr, size, offset);

		kallsyms_expand_symbol(get_symbol_offset(pos), name, KSYM_NAME_LEN);
		modname[0] = '\0';
		return 0;
	}
	return lookup_module_symbol_attrs(addr, size, offset, modname, name);
}

} /* extern "C" */

/* The printed form: name+offset/size [module], or the address when unknown. */
static int __sprint_symbol(char *buffer, unsigned long address, int symbol_offset, int add_offset)
{
	char *modname;
	const char *name;
	unsigned long offset, size;
	int len;

	address += symbol_offset;
	name = kallsyms_lookup(address, &size, &offset, &modname, buffer);
	if (!name)
		return sprintf(buffer, "0x%lx", address - symbol_offset);

	if (name != buffer)
		strcpy(buffer, name);
	len = (int)strlen(buffer);
	offset -= symbol_offset;

	if (add_offset)
		len += sprintf(buffer + len, "+%#lx/%#lx", offset, size);
	if (modname)
		len += sprintf(buffer + len, " [%s]", modname);
	return len;
}

extern "C" {

int sprint_symbol(char *buffer, unsigned long address)
{
	return __sprint_symbol(buffer, address, 0, 1);
}

int sprint_symbol_no_offset(char *buffer, unsigned long address)
{
	return __sprint_symbol(buffer, address, 0, 0);
}

int sprint_backtrace(char *buffer, unsigned long address)
{
	return __sprint_symbol(buffer, address, -1, 1);
}

/* The proc file's walk over the image's own table: entry pos, at off. */
unsigned long kallsyms_symbol_count(void)
{
	return kallsyms_num_syms;
}

unsigned int kallsyms_entry_offset(unsigned long pos)
{
	return get_symbol_offset(pos);
}

unsigned int kallsyms_read_entry(unsigned long pos, unsigned int off, unsigned long *value,
				 char *type, char *name)
{
	*value = kallsyms_sym_address(pos);
	*type = kallsyms_get_symbol_type(off);
	return kallsyms_expand_symbol(off, name, KSYM_NAME_LEN);
}

} /* extern "C" */
