/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Kernel logging. Each message begins with a level marker: the byte 0x01 and
 * one of '0'..'7', 'd' (the default level) or 'c' (continue the previous
 * record).
 */
#ifndef _NORVA_PRINTK_H
#define _NORVA_PRINTK_H

#include <norva/compiler.h>
#include <norva/stdarg.h>
#include <norva/types.h>

#define KERN_SOH "\001"
#define KERN_SOH_ASCII '\001'
#define KERN_EMERG KERN_SOH "0"
#define KERN_ALERT KERN_SOH "1"
#define KERN_CRIT KERN_SOH "2"
#define KERN_ERR KERN_SOH "3"
#define KERN_WARNING KERN_SOH "4"
#define KERN_NOTICE KERN_SOH "5"
#define KERN_INFO KERN_SOH "6"
#define KERN_DEBUG KERN_SOH "7"
#define KERN_DEFAULT KERN_SOH "d"
#define KERN_CONT KERN_SOH "c"

#define LOGLEVEL_SCHED -2
#define LOGLEVEL_DEFAULT -1
#define LOGLEVEL_EMERG 0
#define LOGLEVEL_ALERT 1
#define LOGLEVEL_CRIT 2
#define LOGLEVEL_ERR 3
#define LOGLEVEL_WARNING 4
#define LOGLEVEL_NOTICE 5
#define LOGLEVEL_INFO 6
#define LOGLEVEL_DEBUG 7

/* Defaults of console_printk. */
#define CONSOLE_LOGLEVEL_DEFAULT 7
#define MESSAGE_LOGLEVEL_DEFAULT 4
#define CONSOLE_LOGLEVEL_MIN 1

__BEGIN_DECLS

__printf(1, 2) __cold int printk(const char *fmt, ...);
__printf(1, 0) int vprintk(const char *fmt, va_list args);
__printf(1, 2) __cold int printk_deferred(const char *fmt, ...);
/* 1 while the shared budget of 10 messages per 5 seconds lasts, else 0. */
struct ratelimit_state;
extern struct ratelimit_state printk_ratelimit_state;
int __printk_ratelimit(const char *func);
#define printk_ratelimit() __printk_ratelimit(__func__)
__printf(1, 2) void early_printk(const char *fmt, ...);
/* Sets the hardware description line printed with every stack dump. */
__printf(1, 2) void dump_stack_set_arch_desc(const char *fmt, ...);
/* The CPU, task, taint and release line (and the hardware line) before a dump. */
void dump_stack_print_info(const char *log_lvl);
void show_regs_print_info(const char *log_lvl);
/* Prints the identification lines and the current task's call chain. */
void dump_stack(void);
__printf(1, 0) int vprintk_default(const char *fmt, va_list args);
__printf(1, 0) int vprintk_deferred(const char *fmt, va_list args);

/*
 * Logs one message with an explicit facility (0 kernel, 1 user), level (-1:
 * from the message's marker or the default; -2: scheduler context, no
 * console call) and dictionary. Returns the number of text bytes stored.
 */
__printf(5, 0) int vprintk_emit(int facility, int level, const char *dict, size_t dictlen,
				const char *fmt, va_list args);
__printf(5, 6) __cold int printk_emit(int facility, int level, const char *dict, size_t dictlen,
				      const char *fmt, ...);

/* Asks for console output, or for waking log readers, from interrupt work. */
void defer_console_output(void);
void wake_up_klogd(void);

/* The log buffer in use and its length; the "log_buf_len" request. */
char *log_buf_addr_get(void);
u32 log_buf_len_get(void);
void log_buf_len_update(u64 size);
/* Installs the requested larger buffer; start-up only. */
void setup_log_buf(int early);

/* Returns the level digit of a marker at s, or 0 when s has none. */
static inline int printk_get_level(const char *buffer)
{
	if (buffer[0] == KERN_SOH_ASCII && buffer[1]) {
		switch (buffer[1]) {
		case '0' ... '7':
		case 'd':
		case 'c':
			return buffer[1];
		}
	}
	return 0;
}

/* Skips a leading level marker. */
static inline const char *printk_skip_level(const char *buffer)
{
	if (printk_get_level(buffer))
		return buffer + 2;
	return buffer;
}

extern int console_printk[4];
#define console_loglevel (console_printk[0])
#define default_message_loglevel (console_printk[1])
#define minimum_console_loglevel (console_printk[2])
#define default_console_loglevel (console_printk[3])

__END_DECLS

#ifndef pr_fmt
#define pr_fmt(fmt) fmt
#endif

/* Compiled out, but the arguments are still checked. */
#define no_printk(fmt, ...)                         \
	({                                              \
		if (0)                                      \
			printk(fmt, ##__VA_ARGS__);             \
		0;                                          \
	})

#define pr_emerg(fmt, ...) printk(KERN_EMERG pr_fmt(fmt), ##__VA_ARGS__)
#define pr_alert(fmt, ...) printk(KERN_ALERT pr_fmt(fmt), ##__VA_ARGS__)
#define pr_crit(fmt, ...) printk(KERN_CRIT pr_fmt(fmt), ##__VA_ARGS__)
#define pr_err(fmt, ...) printk(KERN_ERR pr_fmt(fmt), ##__VA_ARGS__)
#define pr_warn(fmt, ...) printk(KERN_WARNING pr_fmt(fmt), ##__VA_ARGS__)
#define pr_warning pr_warn
#define pr_notice(fmt, ...) printk(KERN_NOTICE pr_fmt(fmt), ##__VA_ARGS__)
#define pr_info(fmt, ...) printk(KERN_INFO pr_fmt(fmt), ##__VA_ARGS__)
#define pr_cont(fmt, ...) printk(KERN_CONT fmt, ##__VA_ARGS__)
#define pr_devel(fmt, ...) no_printk(KERN_DEBUG pr_fmt(fmt), ##__VA_ARGS__)
/*
 * Debug messages: in the image each call site is switched at run time; host
 * builds compile them out.
 */
#ifndef pr_debug
#if defined(NORVA_HOST) || defined(__ASSEMBLY__)
#define pr_debug(fmt, ...) no_printk(KERN_DEBUG pr_fmt(fmt), ##__VA_ARGS__)
#else
#include <norva/dynamic_debug.h>
#define pr_debug(fmt, ...) dynamic_pr_debug(fmt, ##__VA_ARGS__)
#endif
#endif

#define printk_once(fmt, ...)                       \
	({                                              \
		static bool __print_once __section(".data.once"); \
		bool __ret_print_once = !__print_once;      \
		if (!__print_once) {                        \
			__print_once = true;                    \
			printk(fmt, ##__VA_ARGS__);             \
		}                                           \
		unlikely(__ret_print_once);                 \
	})

#define pr_emerg_once(fmt, ...) printk_once(KERN_EMERG pr_fmt(fmt), ##__VA_ARGS__)
#define pr_err_once(fmt, ...) printk_once(KERN_ERR pr_fmt(fmt), ##__VA_ARGS__)
#define pr_warn_once(fmt, ...) printk_once(KERN_WARNING pr_fmt(fmt), ##__VA_ARGS__)
#define pr_notice_once(fmt, ...) printk_once(KERN_NOTICE pr_fmt(fmt), ##__VA_ARGS__)
#define pr_info_once(fmt, ...) printk_once(KERN_INFO pr_fmt(fmt), ##__VA_ARGS__)

#endif /* _NORVA_PRINTK_H */
