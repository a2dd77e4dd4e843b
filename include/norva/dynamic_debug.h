/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Debug messages switched at run time. Every pr_debug call site of the image
 * owns a descriptor in the "__verbose" section; its flags say whether the
 * message prints and which prefix it gets, and its static key is on exactly
 * when it prints. Queries written to the "control" file (or given with the
 * "ddebug_query=" and "dyndbg" options) change the flags of the sites they
 * match.
 */
#ifndef _NORVA_DYNAMIC_DEBUG_H
#define _NORVA_DYNAMIC_DEBUG_H

#include <norva/compiler.h>
#include <norva/jump_label.h>
#include <norva/types.h>

/* Site flags, with their letters in the show text and the queries. */
#define _DPRINTK_FLAGS_NONE 0
#define _DPRINTK_FLAGS_PRINT (1 << 0)	     /* 'p': print the message */
#define _DPRINTK_FLAGS_INCL_MODNAME (1 << 1)  /* 'm' */
#define _DPRINTK_FLAGS_INCL_FUNCNAME (1 << 2) /* 'f' */
#define _DPRINTK_FLAGS_INCL_LINENO (1 << 3)   /* 'l' */
#define _DPRINTK_FLAGS_INCL_TID (1 << 4)      /* 't' */

/* Sites of a file compiled with DEBUG start printing. */
#ifdef DEBUG
#define _DPRINTK_FLAGS_DEFAULT _DPRINTK_FLAGS_PRINT
#define _DPRINTK_KEY_INIT STATIC_KEY_INIT_TRUE
#else
#define _DPRINTK_FLAGS_DEFAULT 0
#define _DPRINTK_KEY_INIT STATIC_KEY_INIT_FALSE
#endif

/* The descriptor of one call site. */
struct _ddebug {
	const char *modname;
	const char *function;
	const char *filename;
	const char *format;
	unsigned int lineno : 18;
	unsigned int flags : 8;
	struct static_key key;
} __aligned(8);

/* The longest prefix a message gets, with its NUL. */
#define PREFIX_SIZE 64

/* A query's size limit on the control file, and the boot option's. */
#define USER_BUF_PAGE 4096
#define DDEBUG_STRING_SIZE 1024

struct seq_operations;
struct file;
struct ddebug_table;

/* The control file's read position: a table and a descriptor index in it. */
struct ddebug_iter {
	struct ddebug_table *table;
	unsigned int idx;
};

__BEGIN_DECLS

/* Registers n descriptors of module name (appended to the tables). */
int ddebug_add_module(struct _ddebug *tab, unsigned int n, const char *name);
/* Drops every table of module name: 0, or -ENOENT when there was none. */
int ddebug_remove_module(const char *mod_name);

/*
 * Runs the ';' or newline separated queries in query (changed in place),
 * restricted to module modname when it is not NULL. The number of matching
 * sites, or the error of the last failing query.
 */
int ddebug_exec_queries(char *query, const char *modname);

/* A module's unknown parameter: "dyndbg" is run as queries, others -ENOENT. */
int ddebug_dyndbg_module_param_cb(char *param, char *val, const char *modname);

/* The control file: write runs the queries of the user buffer; show lists the sites. */
ssize_t ddebug_proc_write(struct file *file, const char __user *ubuf, size_t len, loff_t *offp);
extern const struct seq_operations ddebug_proc_seqops;

/* The sites' printers, called when the site's key is on. */
__printf(2, 3) void __dynamic_pr_debug(struct _ddebug *descriptor, const char *fmt, ...);

extern int ddebug_init_success;

/* Registers the image's descriptors and applies the boot queries (early initcall). */
int dynamic_debug_init(void);

__END_DECLS

/* The build names each object's module; code built otherwise is "kernel". */
#ifndef KBUILD_MODNAME
#define KBUILD_MODNAME "kernel"
#endif

#define DEFINE_DYNAMIC_DEBUG_METADATA(name, fmt)                          \
	static struct _ddebug __used __aligned(8) __section("__verbose") name = { \
		.modname = KBUILD_MODNAME,                                   \
		.function = __func__,                                         \
		.filename = __FILE__,                                         \
		.format = (fmt),                                              \
		.lineno = __LINE__,                                           \
		.flags = _DPRINTK_FLAGS_DEFAULT,                              \
		.key = _DPRINTK_KEY_INIT,                                     \
	}

#define DYNAMIC_DEBUG_BRANCH(descriptor) unlikely(static_key_enabled(&(descriptor).key))

#define dynamic_pr_debug(fmt, ...)                                              \
	do {                                                                    \
		DEFINE_DYNAMIC_DEBUG_METADATA(__ddebug_site, pr_fmt(fmt));      \
		if (DYNAMIC_DEBUG_BRANCH(__ddebug_site))                        \
			__dynamic_pr_debug(&__ddebug_site, pr_fmt(fmt), ##__VA_ARGS__); \
	} while (0)

#endif /* _NORVA_DYNAMIC_DEBUG_H */
