/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The file checks and section layout of a load: the steps that turn a
 * module file in a kernel buffer into its core and init areas.
 */
#ifndef _KERNEL_MODULE_LAYOUT_H
#define _KERNEL_MODULE_LAYOUT_H

#include <norva/module.h>

/* The planned offset's top bit: the section goes to the init area. */
#define INIT_OFFSET_MASK (1UL << (BITS_PER_LONG - 1))
/* More than any module area holds: a bound on the sizes the layout adds. */
#define MODULE_MAX_SIZE (64UL << 20)

int elf_header_check(const struct load_info *info);
int setup_load_info(struct load_info *info, int flags);
int rewrite_section_headers(struct load_info *info, int flags);
/* Every symbol's name lies in the string table: 0 or -ENOEXEC. */
int check_symbol_names(const struct load_info *info);
/* The value of key in ".modinfo", or NULL. */
char *get_modinfo(const struct load_info *info, const char *tag);

/* Places one section at the end of an area; its offset. */
long get_offset(struct module *mod, unsigned int *size, Elf_Shdr *sechdr, unsigned int section);
void layout_sections(struct module *mod, struct load_info *info);
/* Allocates the areas and copies the allocated sections there. */
int move_module(struct module *mod, struct load_info *info);
void free_module_areas(struct module *mod);
/* Applies the REL sections of the laid-out, symbol-bound module. */
int apply_relocations(struct module *mod, const struct load_info *info);

#endif
