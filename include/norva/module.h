/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Loadable modules: the module record, as the loader keeps it and as a
 * module's build lays out its ".gnu.linkonce.this_module" copy, and the
 * loader's services to the rest of the kernel.
 */
#ifndef _NORVA_MODULE_H
#define _NORVA_MODULE_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/export.h>
#include <norva/kobject.h>
#include <norva/list.h>
#include <norva/types.h>
#include <uapi/norva/elf.h>
#include <asm/module.h>

#define Elf_Ehdr Elf32_Ehdr
#define Elf_Shdr Elf32_Shdr
#define Elf_Sym Elf32_Sym
#define Elf_Rel Elf32_Rel

#define MODULE_NAME_LEN (64 - sizeof(unsigned long))

struct bug_entry;
struct exception_table_entry;
struct kernel_param;
struct jump_entry;

enum module_state {
	MODULE_STATE_LIVE = 0,     /* normal state */
	MODULE_STATE_COMING = 1,   /* fully formed, running the init function */
	MODULE_STATE_GOING = 2,    /* going away */
	MODULE_STATE_UNFORMED = 3, /* still being set up: holds only its name */
};

/* A module's memory region: core (kept) or init (freed after init). */
struct module_layout {
	void *base;
	unsigned int size;
	unsigned int text_size;
	unsigned int ro_size;
	unsigned int ro_after_init_size;
};

/* A module's symbol table: st_info holds each symbol's type letter. */
struct mod_kallsyms {
	Elf_Sym *symtab;
	unsigned int num_symtab;
	char *strtab;
};

struct module_param_attrs;
struct completion;

/* A module's sysfs directory (a built-in module's has no record). */
struct module_kobject {
	struct kobject kobj;
	struct module *mod;
	struct kobject *drivers_dir;
	struct module_param_attrs *mp;
	struct completion *kobj_completion;
};

struct module {
	enum module_state state;
	struct list_head list; /* in the modules list */
	char name[MODULE_NAME_LEN];

	struct module_kobject mkobj;
	struct kobject *holders_dir;

	/* Exported symbols: a {value, name} table with its CRCs. */
	const struct kernel_symbol *syms;
	const s32 *crcs;
	unsigned int num_syms;

	struct kernel_param *kp;
	unsigned int num_kp;

	unsigned int num_gpl_syms;
	const struct kernel_symbol *gpl_syms;
	const s32 *gpl_crcs;

	/* The exception table, sorted by instruction address. */
	unsigned int num_exentries;
	struct exception_table_entry *extable;

	int (*init)(void);

	struct module_layout core_layout;
	struct module_layout init_layout;

	struct mod_arch_specific arch;

	unsigned long taints; /* taint numbers charged to this module */

	/* The bug table, and the link in module_bug_list. */
	unsigned int num_bugs;
	struct list_head bug_list;
	struct bug_entry *bug_table;

	/* The current symbol table and the one kept after init. */
	struct mod_kallsyms *kallsyms;
	struct mod_kallsyms core_kallsyms;

	char *args; /* the argument string */

	struct jump_entry *jump_entries;
	unsigned int num_jump_entries;

	/* Dependencies: modules that use this one, modules this one uses. */
	struct list_head source_list;
	struct list_head target_list;

	void (*exit)(void);

	atomic_t refcnt;
};

/* The loader's bookkeeping of one load. */
struct load_info {
	const char *name;
	struct module *mod;
	Elf_Ehdr *hdr;
	unsigned long len;
	Elf_Shdr *sechdrs;
	char *secstrings, *strtab;
	unsigned long symoffs, stroffs;
	unsigned int mod_kallsyms_init_off;
	struct {
		unsigned int sym, str, mod, vers, info, pcpu;
	} index;
};

/* The base count that keeps a live module; references come on top. */
#define MODULE_REF_BASE 1

/* finit_module's flags. */
#define MODULE_INIT_IGNORE_MODVERSIONS 1
#define MODULE_INIT_IGNORE_VERMAGIC 2

/* The record each module's build places in .gnu.linkonce.this_module. */
#define THIS_MODULE_SECTION ".gnu.linkonce.this_module"


#include <norva/init.h>
#include <norva/moduleparam.h>

#ifdef MODULE
/* A module's init and cleanup functions, under the names its record refers to. */
#define module_init(initfn) \
	extern "C" __init int init_module(void) { return initfn(); }
#define module_exit(exitfn) \
	extern "C" __exit void cleanup_module(void) { exitfn(); }
#else
/* Built in: the init function is an initcall; the cleanup never runs. */
#define module_init(fn) device_initcall(fn)
#define module_exit(fn) __exitcall(fn)
#endif

#define MODULE_INFO(tag, info) __MODULE_INFO(tag, tag, info)
#define MODULE_LICENSE(_license) MODULE_INFO(license, _license)
#define MODULE_AUTHOR(_author) MODULE_INFO(author, _author)
#define MODULE_DESCRIPTION(_description) MODULE_INFO(description, _description)
#define MODULE_VERSION(_version) MODULE_INFO(version, _version)
#define MODULE_ALIAS(_alias) MODULE_INFO(alias, _alias)

__BEGIN_DECLS
/*
 * Pins a module against unloading: false when it is going away. Declared
 * weak, as host builds of the callers have no loader: a caller checks the
 * address first (a built-in owner needs no reference anyway).
 */
bool try_module_get(struct module *module) __weak;
void module_put(struct module *module) __weak;
void __module_get(struct module *module);
int module_refcount(struct module *mod);

/* Pins owner's module; a built-in owner (NULL) needs no reference. */
static inline bool module_ref_get(struct module *owner)
{
	return !owner || (try_module_get && try_module_get(owner));
}

static inline void module_ref_put(struct module *owner)
{
	if (owner && module_put)
		module_put(owner);
}

/* After relocation: registers the module's "__bug_table" section. */
void module_bug_finalize(const Elf_Ehdr *hdr, const Elf_Shdr *sechdrs, struct module *mod);
/* At unload: the module's BUG sites are no longer found. */
void module_bug_cleanup(struct module *mod);
/* After the init region is freed: drops the entries that point into it. */
void trim_init_extable(struct module *mod);

/* The module whose core or init area contains addr, or NULL (preemption off). */
struct module *__module_address(unsigned long addr);
bool is_module_address(unsigned long addr);
/* The same, limited to the areas' code. */
struct module *__module_text_address(unsigned long addr);
bool is_module_text_address(unsigned long addr);
/* The exception-table entry of a module instruction, or NULL. */
const struct exception_table_entry *search_module_extables(unsigned long addr);

/* The module symbol side of the kernel symbol table's lookups. */
const char *module_address_lookup(unsigned long addr, unsigned long *size,
				  unsigned long *offset, char **modname, char *namebuf);
int lookup_module_symbol_name(unsigned long addr, char *symname);
int lookup_module_symbol_attrs(unsigned long addr, unsigned long *size, unsigned long *offset,
			       char *modname, char *name);
int module_get_kallsym(unsigned int symnum, unsigned long *value, char *type, char *name,
		       char *module_name, int *exported);
unsigned long module_kallsyms_lookup_name(const char *name);
int module_kallsyms_on_each_symbol(int (*fn)(void *, const char *, struct module *,
					     unsigned long),
				   void *data);

/* The "Modules linked in:" line of reports. */
void print_modules(void);

struct notifier_block;
/* Follows every module's states: called with the new state and the module. */
int register_module_notifier(struct notifier_block *nb);
int unregister_module_notifier(struct notifier_block *nb);

/* Once set (by sysctl), no module is loaded or removed. */
extern int modules_disabled;

long sys_init_module(void __user *umod, unsigned long len, const char __user *uargs);
long sys_finit_module(int fd, const char __user *uargs, int flags);
long sys_delete_module(const char __user *name_user, unsigned int flags);
__END_DECLS

#endif
