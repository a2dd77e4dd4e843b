/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Assertions. A BUG site stops the kernel: it is one undefined instruction
 * recorded with its file and line in __bug_table (asm/bug.h). A warning is a
 * call that prints a report and returns, so the caller goes on.
 */
#ifndef _NORVA_BUG_H
#define _NORVA_BUG_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <asm/bug.h>

/*
 * One record per BUG site in __bug_table (12 bytes): the trapping
 * instruction, the source file (a path relative to the tree) or NULL, the
 * line, and the flags with the taint to add in the high byte.
 */
struct bug_entry {
	unsigned long bug_addr;
	const char *file;
	unsigned short line;
	unsigned short flags;
};
static_assert(sizeof(struct bug_entry) == 12, "bug_entry is a 12-byte record");

#define BUGFLAG_WARNING (1 << 0)
#define BUGFLAG_ONCE (1 << 1)
#define BUGFLAG_DONE (1 << 2)
#define BUGFLAG_TAINT(taint) ((taint) << 8)
#define BUG_GET_TAINT(bug) ((bug)->flags >> 8)

enum bug_trap_type {
	BUG_TRAP_TYPE_NONE = 0,
	BUG_TRAP_TYPE_WARN = 1,
	BUG_TRAP_TYPE_BUG = 2,
};

__BEGIN_DECLS

struct pt_regs;
struct module;

extern const struct bug_entry __start___bug_table[], __stop___bug_table[];

/* The record of the BUG site at bugaddr (kernel first, then modules), or NULL. */
const struct bug_entry *find_bug(unsigned long bugaddr);
/* Identifies and reports the site of a BUG trap; see enum bug_trap_type. */
enum bug_trap_type report_bug(unsigned long bugaddr, struct pt_regs *regs);
/* Lets every once-only trap warning fire again. */
void generic_bug_clear_once(void);
/* True when the instruction at addr is the BUG instruction. */
int is_valid_bugaddr(unsigned long addr);

/* The common warning report; args holds the message and its arguments, or is NULL. */
struct warn_args;
__cold void __warn(const char *file, int line, void *caller, unsigned taint, struct pt_regs *regs,
		   struct warn_args *args);

__cold void warn_slowpath_null(const char *file, const int line);
__printf(3, 4) __cold void warn_slowpath_fmt(const char *file, const int line, const char *fmt, ...);
__printf(4, 5) __cold void warn_slowpath_fmt_taint(const char *file, const int line, unsigned taint,
						    const char *fmt, ...);

__END_DECLS

#define BUG_ON(condition)                  \
	do {                                   \
		if (unlikely(condition))           \
			BUG();                         \
	} while (0)

#define WARN_ON(condition)                                 \
	({                                                     \
		int __ret_warn_on = !!(condition);                 \
		if (unlikely(__ret_warn_on))                       \
			warn_slowpath_null(__FILE__, __LINE__);        \
		unlikely(__ret_warn_on);                           \
	})

#define WARN(condition, format...)                         \
	({                                                     \
		int __ret_warn_on = !!(condition);                 \
		if (unlikely(__ret_warn_on))                       \
			warn_slowpath_fmt(__FILE__, __LINE__, format); \
		unlikely(__ret_warn_on);                           \
	})

#define WARN_TAINT(condition, taint, format...)                         \
	({                                                                  \
		int __ret_warn_on = !!(condition);                              \
		if (unlikely(__ret_warn_on))                                    \
			warn_slowpath_fmt_taint(__FILE__, __LINE__, taint, format); \
		unlikely(__ret_warn_on);                                        \
	})

#define WARN_ON_ONCE(condition)                                      \
	({                                                               \
		static bool __warned __section(".data.once");                \
		int __ret_warn_once = !!(condition);                         \
		if (unlikely(__ret_warn_once && !__warned)) {                \
			__warned = true;                                         \
			WARN_ON(1);                                              \
		}                                                            \
		unlikely(__ret_warn_once);                                   \
	})

#define WARN_ONCE(condition, format...)                              \
	({                                                               \
		static bool __warned __section(".data.once");                \
		int __ret_warn_once = !!(condition);                         \
		if (unlikely(__ret_warn_once && !__warned)) {                \
			__warned = true;                                         \
			WARN(1, format);                                         \
		}                                                            \
		unlikely(__ret_warn_once);                                   \
	})

#endif /* _NORVA_BUG_H */
