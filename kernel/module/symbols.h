/* SPDX-License-Identifier: GPL-2.0 */
/* Symbol resolution, versions and dependency links of the module loader. */
#ifndef _KERNEL_MODULE_SYMBOLS_H
#define _KERNEL_MODULE_SYMBOLS_H

#include <norva/module.h>

#include "internal.h"

/* One record of "__versions": an imported symbol's CRC at build time. */
struct modversion_info {
	u32 crc;
	char name[MODULE_NAME_LEN];
};
static_assert(sizeof(struct modversion_info) == 64, "the build's record");

/* A dependency: source uses target. */
struct module_use {
	struct list_head source_list;
	struct list_head target_list;
	struct module *source, *target;
};

struct find_symbol_arg {
	struct module *owner; /* NULL: the image */
	const s32 *crc;       /* NULL: no version */
	const struct kernel_symbol *sym;
};

/* The export of that name; the caller holds module_mutex or has preemption off. */
bool find_symbol(const char *name, struct find_symbol_arg *fsa);
bool check_version(const struct load_info *info, const char *symname, struct module *mod,
		   const s32 *crc);
bool check_modstruct_version(const struct load_info *info, struct module *mod);
/* The export for an undefined symbol, NULL if none, or an error pointer; waits for a coming owner. */
const struct kernel_symbol *resolve_symbol_wait(struct module *mod,
						const struct load_info *info, const char *name);
int verify_export_symbols(struct module *mod) __requires(module_mutex);
void module_unload_free(struct module *mod) __requires(module_mutex);
/* Accepts a module that fails a version test, tainting F: 0. */
int try_to_force_load(struct module *mod, const char *reason);

#endif
