/* SPDX-License-Identifier: GPL-2.0 */
/* What the module loader's files share among themselves. */
#ifndef _KERNEL_MODULE_INTERNAL_H
#define _KERNEL_MODULE_INTERNAL_H

#include <norva/guard.h>
#include <norva/kernel.h>
#include <norva/module.h>
#include <norva/mutex.h>
#include <norva/rculist.h>
#include <norva/wait.h>

/*
 * module_mutex guards the list, the module states and the dependency links;
 * readers walk the list under RCU-sched (preemption off): a record leaves
 * the list, then a grace period passes before its memory is freed.
 */
extern struct mutex module_mutex;
extern struct list_head modules;
/* Woken whenever a module becomes live, fails to load, or is freed. */
extern wait_queue_head_t module_wq;

/* The formed module of that name, or NULL; the caller holds module_mutex or has preemption off. */
struct module *find_module_all(const char *name, size_t len, bool even_unformed);
struct module *find_module(const char *name);

/* Widens the bounds that fast address checks test first. */
void mod_update_bounds(struct module *mod);
bool within_module_core(unsigned long addr, const struct module *mod);
bool within_module_init(unsigned long addr, const struct module *mod);
bool within_module(unsigned long addr, const struct module *mod);

/* Section helpers over a load's section headers. */
unsigned int find_sec(const struct load_info *info, const char *name);
void *section_objs(const struct load_info *info, const char *name, size_t object_size,
		   unsigned int *num);

/* The module symbol tables: layout of the kept copy and its set-up. */
void layout_symtab(struct module *mod, struct load_info *info);
void add_kallsyms(struct module *mod, const struct load_info *info);
/* After init: lookups use the kept copy. */
void module_switch_to_core_kallsyms(struct module *mod);

/* The lifecycle: notifier calls, init, final release. */
void module_notify(struct module *mod, enum module_state state);
int do_init_module(struct module *mod);
void free_module(struct module *mod);

/* The module's sysfs directory: created at load, announced at live, removed at free. */
int mod_sysfs_setup(struct module *mod, const struct load_info *info);
void mod_sysfs_announce(struct module *mod);
void mod_sysfs_teardown(struct module *mod);

/* Drops the directory and waits until no reader holds it. */
void mod_kobject_put(struct module *mod);

/* The module's taint letters (no NUL): their number. */
size_t module_flags_taint(const struct module *mod, char *buf);
/* The flag string "(letters-+)" or "", into buf of MODULE_FLAGS_BUF_SIZE. */
#define MODULE_FLAGS_BUF_SIZE (TAINT_FLAGS_COUNT + 4)
char *module_flags(const struct module *mod, char *buf);

/* The name of the module removed last ("" until one is). */
extern char last_unloaded_module[MODULE_NAME_LEN + 1];

#endif
