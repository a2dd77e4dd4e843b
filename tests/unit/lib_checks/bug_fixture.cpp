// Kernel-side fixture of the BUG/WARN tests: a fake text with BUG
// instructions, the kernel's __bug_table records for it, and a module
// whose bug table is found through its ELF section headers.
#include <norva/bug.h>
#include <norva/kernel.h>
#include <norva/module.h>

static u32 fake_text[8] = {
	BUG_INSTR_VALUE, 0xe1a00000 /* mov r0, r0 */, BUG_INSTR_VALUE, BUG_INSTR_VALUE,
	BUG_INSTR_VALUE, BUG_INSTR_VALUE, BUG_INSTR_VALUE, 0xe1a00000,
};

static struct bug_entry kernel_bugs[] __section("__bug_table") __used = {
	{(unsigned long)&fake_text[0], "lib/vsprintf", 1234, 0},
	{(unsigned long)&fake_text[1], "lib/other", 1, 0}, // not a BUG instruction
	{(unsigned long)&fake_text[2], nullptr, 77, 0},
	{(unsigned long)&fake_text[3], "mm/slab", 55,
	 BUGFLAG_WARNING | BUGFLAG_ONCE | BUGFLAG_TAINT(TAINT_BAD_PAGE)},
	{(unsigned long)&fake_text[4], "fs/inode", 9, BUGFLAG_WARNING | BUGFLAG_TAINT(TAINT_USER)},
};

extern "C" unsigned long fx_text(int i)
{
	return (unsigned long)&fake_text[i];
}

/* The module: its text, its bug table, and an ELF image of its section headers. */
static u32 mod_text[2] = {BUG_INSTR_VALUE, BUG_INSTR_VALUE};
static struct bug_entry mod_bugs[2];
static const char mod_shstrtab[] = "\0.text\0__bug_table\0.shstrtab";
static struct {
	Elf32_Ehdr hdr;
	char strtab[sizeof(mod_shstrtab)];
} mod_image;
static Elf32_Shdr mod_sections[4];
static struct module fx_module;

extern "C" unsigned long fx_mod_text(int i)
{
	return (unsigned long)&mod_text[i];
}

extern "C" void fx_load_module(bool with_table)
{
	mod_bugs[0] = {(unsigned long)&mod_text[0], "drivers/dummy", 42, 0};
	mod_bugs[1] = {(unsigned long)&mod_text[1], "drivers/dummy", 43, BUGFLAG_WARNING | BUGFLAG_ONCE};
	__builtin_memcpy(mod_image.strtab, mod_shstrtab, sizeof(mod_shstrtab));
	mod_image.hdr.e_shnum = 4;
	mod_image.hdr.e_shstrndx = 3;
	__builtin_memset(mod_sections, 0, sizeof(mod_sections));
	mod_sections[1].sh_name = 1; /* .text */
	mod_sections[2].sh_name = with_table ? 7 : 1;
	mod_sections[2].sh_addr = (Elf32_Addr)(unsigned long)mod_bugs;
	mod_sections[2].sh_size = sizeof(mod_bugs);
	mod_sections[3].sh_name = 19; /* .shstrtab */
	mod_sections[3].sh_offset = __builtin_offsetof(__typeof__(mod_image), strtab);
	fx_module.bug_table = (struct bug_entry *)1; /* must be reset when there is no table */
	fx_module.num_bugs = 99;
	module_bug_finalize(&mod_image.hdr, mod_sections, &fx_module);
}

extern "C" unsigned int fx_module_num_bugs(void)
{
	return fx_module.bug_table ? fx_module.num_bugs : 0;
}

extern "C" void fx_unload_module(void)
{
	module_bug_cleanup(&fx_module);
}

/* A warn-once site and a plain warning site. */
extern "C" int fx_warn_once(int cond, int value)
{
	return WARN_ONCE(cond, "fx once %d\n", value);
}

extern "C" int fx_warn_on(int cond)
{
	return WARN_ON(cond);
}

extern "C" void fx_panic(int value)
{
	panic("boom %d", value);
}

extern "C" void fx_set_panic_on_warn(int v)
{
	panic_on_warn = v;
}

/* The bounds of the one-time flags' section; nothing here re-arms them. */
extern "C" {
char __start_once[1], __end_once[1];
}

/* A module whose exception table is trimmed of its init region's entries. */
extern "C" unsigned int fx_trim_init_extable(struct exception_table_entry **table, unsigned int n,
					     unsigned long base, unsigned int size)
{
	struct module m = {};

	m.init_layout.base = (void *)base;
	m.init_layout.size = size;
	m.extable = *table;
	m.num_exentries = n;
	trim_init_extable(&m);
	*table = m.extable;
	return m.num_exentries;
}
