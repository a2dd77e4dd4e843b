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

__BEGIN_DECLS

struct pt_regs;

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
