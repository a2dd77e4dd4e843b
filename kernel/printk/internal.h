/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Internals of the kernel log shared by the files of kernel/printk: the
 * record layout, the ring positions and the rendering helpers.
 * All positions are guarded by logbuf_lock.
 */
#ifndef _KERNEL_PRINTK_INTERNAL_H
#define _KERNEL_PRINTK_INTERNAL_H

#include <norva/compiler.h>
#include <norva/spinlock_types.h>
#include <norva/stdarg.h>
#include <norva/stddef.h>
#include <norva/types.h>

#define __LOG_BUF_LEN (1 << 17)		/* the static ring: 131072 bytes */
#define LOG_ALIGN 4			/* records start at 4-byte aligned indices */
#define LOG_LINE_MAX 992		/* formatting buffer; texts are at most 991 bytes */
#define PREFIX_MAX 32			/* room for the rendered prefix of a line */
#define CONSOLE_EXT_LOG_MAX 8192	/* one record in the extended form */
#define MAX_LOG_TAKE_PART 4		/* a cut record keeps at most 1/4 of the ring */
#define LOG_BUF_LEN_MAX (1UL << 31)
#define MAX_CMDLINECONSOLES 8

/* Record flags. */
enum log_flags {
	LOG_NEWLINE = 2, /* the text ended with a newline */
	LOG_PREFIX = 4,	 /* the text carried a level prefix or a dictionary */
	LOG_CONT = 8,	 /* a continuation fragment of the previous line */
};

/*
 * One record: this header, the text, the dictionary, zero padding to 4.
 * Crash-dump tools read this layout, so it is fixed.
 */
struct __packed __aligned(4) printk_log {
	u64 ts_nsec;	 /* local clock, nanoseconds since boot */
	u16 len;	 /* whole record; 0 marks the wrap point */
	u16 text_len;	 /* text without NUL or trailing newline */
	u16 dict_len;
	u8 facility;	 /* 0 kernel, 1 user */
	u8 flags : 5;	 /* enum log_flags */
	u8 level : 3;
};

static_assert(sizeof(struct printk_log) == 16);
static_assert(offsetof(struct printk_log, ts_nsec) == 0);
static_assert(offsetof(struct printk_log, len) == 8);
static_assert(offsetof(struct printk_log, text_len) == 10);
static_assert(offsetof(struct printk_log, dict_len) == 12);
static_assert(offsetof(struct printk_log, facility) == 14);

/* One "console=" entry. */
struct console_cmdline {
	char name[16];
	int index;
	char *options;
	char *brl_options; /* non-NULL: a braille console */
};

extern raw_spinlock_t logbuf_lock;
extern char __log_buf[__LOG_BUF_LEN];
extern char *log_buf;
extern u32 log_buf_len;
extern u64 log_first_seq __guarded_by(logbuf_lock);
extern u64 log_next_seq __guarded_by(logbuf_lock);
extern u64 clear_seq __guarded_by(logbuf_lock);
extern u64 syslog_seq __guarded_by(logbuf_lock);
extern u32 log_first_idx __guarded_by(logbuf_lock);
extern u32 log_next_idx __guarded_by(logbuf_lock);
extern u32 clear_idx __guarded_by(logbuf_lock);
extern u32 syslog_idx __guarded_by(logbuf_lock);
extern size_t syslog_partial __guarded_by(logbuf_lock);
extern bool printk_time;
extern int nr_ext_console_drivers;
extern struct console_cmdline console_cmdline[MAX_CMDLINECONSOLES];
extern int console_set_on_cmdline;

/* Walking the ring. */
struct printk_log *log_from_idx(u32 idx);
u32 log_next(u32 idx);
char *log_text(const struct printk_log *msg);
char *log_dict(const struct printk_log *msg);

/* Appending: the caller holds logbuf_lock. */
int log_make_free_space(u32 msg_size) __requires(logbuf_lock);
int log_store(int facility, int level, enum log_flags flags, u64 ts_nsec, const char *dict,
	      u16 dict_len, const char *text, u16 text_len) __requires(logbuf_lock);
int vprintk_store(int facility, int level, const char *dict, size_t dictlen, const char *fmt,
		  va_list args) __requires(logbuf_lock);

/* Renderings shared by every reader. */
size_t print_prefix(const struct printk_log *msg, bool syslog, char *buf);
size_t msg_print_text(const struct printk_log *msg, bool syslog, char *buf, size_t size);
ssize_t msg_print_ext_header(char *buf, size_t size, const struct printk_log *msg, u64 seq);
ssize_t msg_print_ext_body(char *buf, size_t size, const char *dict, size_t dict_len,
			   const char *text, size_t text_len);

/* Per-CPU data (deferred output) is usable: set once by setup_log_buf. */
extern bool __printk_percpu_data_ready;
bool printk_percpu_data_ready(void);

/* Boot options. */
extern unsigned long new_log_buf_len;
extern bool ignore_loglevel;
extern int console_msg_format;
extern int preferred_console;
extern int keep_bootcon;
int console_setup(char *str);
int log_buf_len_setup(char *str);
int ignore_loglevel_setup(char *str);
int keep_bootcon_setup(char *str);
int console_msg_format_setup(char *str);
int console_suspend_disable(char *str);

#endif /* _KERNEL_PRINTK_INTERNAL_H */
