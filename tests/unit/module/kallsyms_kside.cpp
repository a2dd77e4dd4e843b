// SPDX-License-Identifier: GPL-2.0
// Kernel side of the symbol-table tests: the image's bounds over a buffer
// that the generated tables describe, and one loaded module whose core area
// is a second buffer, with a symbol table of its own.
#include <norva/module.h>
#include <norva/string.h>

#include "../../../kernel/module/internal.h"

extern "C" {

/* The fixture's text: main text [0, 0x3800), init text [0x5000, 0x5100). */
__attribute__((aligned(4096))) char fx_text[0x6000];
asm(".globl norva_stext\n.set norva_stext, fx_text\n"
    ".globl norva_etext\n.set norva_etext, fx_text + 0x3800\n"
    ".globl _sinittext\n.set _sinittext, fx_text + 0x5000\n"
    ".globl _einittext\n.set _einittext, fx_text + 0x5100\n");

int in_gate_area_no_mm(unsigned long addr)
{
	return 0;
}

static __attribute__((aligned(4096))) char fx_core[0x1000];
static struct module fx_mod;
static Elf32_Sym fx_syms[4];
static char fx_strtab[] = "\0mod_fn\0mod_data\0$a";
static struct mod_kallsyms fx_kallsyms;

/* Loads "fxmod": mod_fn at core+0 (code ends at 0x20), $a at core+0, mod_data at core+0x800. */
unsigned long fx_load_module(void)
{
	unsigned long base = (unsigned long)fx_core;

	strcpy(fx_mod.name, "fxmod");
	fx_mod.state = MODULE_STATE_LIVE;
	fx_mod.core_layout.base = fx_core;
	fx_mod.core_layout.size = sizeof(fx_core);
	fx_mod.core_layout.text_size = 0x20;
	fx_syms[1] = {1, (Elf32_Addr)base, 0, 't', 0, 1};
	fx_syms[2] = {8, (Elf32_Addr)(base + 0x800), 0, 'd', 0, 2};
	fx_syms[3] = {17, (Elf32_Addr)base, 0, 't', 0, 1};
	fx_kallsyms.symtab = fx_syms;
	fx_kallsyms.num_symtab = 4;
	fx_kallsyms.strtab = fx_strtab;
	fx_mod.kallsyms = &fx_kallsyms;
	INIT_LIST_HEAD(&fx_mod.source_list);
	mod_update_bounds(&fx_mod);
	list_add_rcu(&fx_mod.list, &modules);
	return base;
}

} /* extern "C" */
