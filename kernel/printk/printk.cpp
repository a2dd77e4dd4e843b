// SPDX-License-Identifier: GPL-2.0
/*
 * The kernel log and its consoles.
 *
 * Every message becomes one record of a ring of variable-length records in
 * one byte array (log_buf). Records are numbered by a 64-bit sequence number
 * that never restarts; readers keep (sequence, index) pairs and find records
 * they missed by comparing with log_first_seq. Lines printed in fragments are
 * gathered in the continuation buffer `cont` until the line ends.
 *
 * The console lock serialises console output and the console list. Whoever
 * holds it prints every pending record in console_unlock, with logbuf_lock
 * held only while a record is rendered, never while a console's write runs.
 *
 * Start-up: messages logged before the first console registers stay in the
 * buffer and are replayed on it (CONSOLE_FLAG_REPLAY). Boot consoles are
 * replaced by the first real preferred console unless "keep_bootcon" is given.
 */
#include <norva/cmdline.h>
#include <norva/console.h>
#include <norva/debug_locks.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/irq_work.h>
#include <norva/irqflags.h>
#include <norva/kernel.h>
#include <norva/kstrtox.h>
#include <norva/log2.h>
#include <norva/percpu.h>
#include <norva/preempt.h>
#include <norva/printk.h>
#include <norva/tty_ldisc.h>
#include <norva/wait.h>
#include <norva/sched.h>
#include <norva/sched_clock.h>
#include <norva/spinlock.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/syslog.h>

#include "internal.h"

/* The console log level, default message level, minimum and default console levels. */
int console_printk[4] = {
	CONSOLE_LOGLEVEL_DEFAULT,
	MESSAGE_LOGLEVEL_DEFAULT,
	CONSOLE_LOGLEVEL_MIN,
	CONSOLE_LOGLEVEL_DEFAULT,
};
EXPORT_SYMBOL(console_printk);

/* ------------------------------------------------------------------------
 * The log buffer
 * ---------------------------------------------------------------------- */

/* Serialises every writer and reader of the ring and of `cont`. */
DEFINE_RAW_SPINLOCK(logbuf_lock);

char __log_buf[__LOG_BUF_LEN] __aligned(LOG_ALIGN);
char *log_buf = __log_buf;
u32 log_buf_len = __LOG_BUF_LEN;

/* The oldest record still held, and where the next record goes. */
u64 log_first_seq;
u32 log_first_idx;
u64 log_next_seq;
u32 log_next_idx;
/* The first record after the last "clear" request. */
u64 clear_seq;
u32 clear_idx;
/* The syslog reader's position (also where a replaying console starts). */
u64 syslog_seq;
u32 syslog_idx;
/* Bytes of the record at the syslog position already returned by a short read. */
size_t syslog_partial;

/* Readers of the log wait here; woken from interrupt work after records are stored. */
DECLARE_WAIT_QUEUE_HEAD(log_wait);

/* Requested size of a replacement buffer, 0 when none (boot only). */
unsigned long new_log_buf_len __initdata;

/* Rendered lines carry a time stamp ("printk.time"). */
bool printk_time = true;

static const char trunc_msg[] = "<truncated>";

/* Set by setup_log_buf once per-CPU data exists; until then no deferral is possible. */
bool __printk_percpu_data_ready;

bool printk_percpu_data_ready(void)
{
	return READ_ONCE(__printk_percpu_data_ready);
}

/*
 * Who logs: the current task, which owns a continuation line it started and
 * the console while it prints. Start-up runs as the boot task.
 */
static const void *printk_caller(void)
{
	return current;
}

/* The local clock for time stamps: nanoseconds since boot. */
static u64 printk_clock(void)
{
	return sched_clock();
}

char *log_text(const struct printk_log *msg)
{
	return (char *)msg + sizeof(struct printk_log);
}

char *log_dict(const struct printk_log *msg)
{
	return (char *)msg + sizeof(struct printk_log) + msg->text_len;
}

struct printk_log *log_from_idx(u32 idx)
{
	struct printk_log *msg = (struct printk_log *)(log_buf + idx);

	/* A zero length marks the wrap: the record lies at the start. */
	if (!msg->len)
		return (struct printk_log *)log_buf;
	return msg;
}

u32 log_next(u32 idx)
{
	struct printk_log *msg = (struct printk_log *)(log_buf + idx);

	if (!msg->len) {
		msg = (struct printk_log *)log_buf;
		return msg->len;
	}
	return idx + msg->len;
}

/*
 * Room for size bytes plus a wrap marker, so that a record never has to be
 * split at the end of the array.
 */
static bool logbuf_has_space(u32 msg_size, bool empty) __requires(logbuf_lock)
{
	u32 free;

	if (log_next_idx > log_first_idx || empty)
		free = max(log_buf_len - log_next_idx, log_first_idx);
	else
		free = log_first_idx - log_next_idx;

	return free >= msg_size + sizeof(struct printk_log);
}

int log_make_free_space(u32 msg_size)
{
	while (log_first_seq < log_next_seq && !logbuf_has_space(msg_size, false)) {
		log_first_idx = log_next(log_first_idx);
		log_first_seq++;
	}

	if (clear_seq < log_first_seq) {
		clear_seq = log_first_seq;
		clear_idx = log_first_idx;
	}

	if (logbuf_has_space(msg_size, log_first_seq == log_next_seq))
		return 0;
	return -ENOMEM;
}

static u32 msg_used_size(u16 text_len, u16 dict_len, u32 *pad_len)
{
	u32 size = sizeof(struct printk_log) + text_len + dict_len;

	*pad_len = (-size) & (LOG_ALIGN - 1);
	size += *pad_len;
	return size;
}

/*
 * The size of a cut message: its text at most a quarter of the buffer, plus
 * the truncation marker, without dictionary.
 */
static u32 truncate_msg(u16 *text_len, u16 *trunc_msg_len, u16 *dict_len, u32 *pad_len)
{
	u32 max_text_len = log_buf_len / MAX_LOG_TAKE_PART;

	if (*text_len > max_text_len)
		*text_len = max_text_len;
	*trunc_msg_len = strlen(trunc_msg);
	*dict_len = 0;
	return msg_used_size(*text_len + *trunc_msg_len, 0, pad_len);
}

int log_store(int facility, int level, enum log_flags flags, u64 ts_nsec, const char *dict,
	      u16 dict_len, const char *text, u16 text_len)
{
	struct printk_log *msg;
	u32 size, pad_len;
	u16 trunc_msg_len = 0;

	size = msg_used_size(text_len, dict_len, &pad_len);

	if (log_make_free_space(size)) {
		size = truncate_msg(&text_len, &trunc_msg_len, &dict_len, &pad_len);
		if (log_make_free_space(size))
			return 0;
	}

	if (log_next_idx + size + sizeof(struct printk_log) > log_buf_len) {
		/* Not enough room before the end: mark the wrap and start over at 0. */
		memset(log_buf + log_next_idx, 0, sizeof(struct printk_log));
		log_next_idx = 0;
	}

	msg = (struct printk_log *)(log_buf + log_next_idx);
	memcpy(log_text(msg), text, text_len);
	msg->text_len = text_len;
	if (trunc_msg_len) {
		memcpy(log_text(msg) + text_len, trunc_msg, trunc_msg_len);
		msg->text_len += trunc_msg_len;
	}
	memcpy(log_dict(msg), dict, dict_len);
	msg->dict_len = dict_len;
	msg->facility = facility;
	msg->level = level & 7;
	msg->flags = flags & 0x1f;
	msg->ts_nsec = ts_nsec ? ts_nsec : printk_clock();
	memset(log_dict(msg) + dict_len, 0, pad_len);
	msg->len = size;

	log_next_idx += msg->len;
	log_next_seq++;

	return msg->text_len;
}

/*
 * The continuation buffer: fragments of one line from one task, stored as
 * one record once the line ends, grows too long, or another message arrives.
 */
static struct cont {
	char buf[LOG_LINE_MAX];
	size_t len;
	const void *owner;
	u64 ts_nsec;
	u8 level;
	u8 facility;
	enum log_flags flags;
} cont __guarded_by(logbuf_lock);

static void cont_flush(void) __requires(logbuf_lock)
{
	if (cont.len == 0)
		return;

	log_store(cont.facility, cont.level, cont.flags, cont.ts_nsec, nullptr, 0, cont.buf,
		  cont.len);
	cont.len = 0;
}

static bool cont_add(int facility, int level, enum log_flags flags, const char *text, size_t len)
	__requires(logbuf_lock)
{
	/* Extended consoles see each fragment as a record of its own. */
	if (nr_ext_console_drivers || cont.len + len > sizeof(cont.buf)) {
		cont_flush();
		return false;
	}

	if (!cont.len) {
		cont.facility = facility;
		cont.level = level;
		cont.owner = printk_caller();
		cont.ts_nsec = printk_clock();
		cont.flags = flags;
	}

	memcpy(cont.buf + cont.len, text, len);
	cont.len += len;

	if (flags & LOG_NEWLINE) {
		cont.flags = (enum log_flags)(cont.flags | LOG_NEWLINE);
		cont_flush();
	}

	if (cont.len > (sizeof(cont.buf) * 80) / 100)
		cont_flush();

	return true;
}

static size_t log_output(int facility, int level, enum log_flags lflags, const char *dict,
			 size_t dictlen, char *text, size_t text_len) __requires(logbuf_lock)
{
	if (cont.len) {
		if (cont.owner == printk_caller() && (lflags & LOG_CONT)) {
			if (cont_add(facility, level, lflags, text, text_len))
				return text_len;
		}
		cont_flush();
	}

	/* An empty continuation fragment only flushed the line. */
	if (!text_len && (lflags & LOG_CONT))
		return 0;

	if (!(lflags & LOG_NEWLINE)) {
		if (cont_add(facility, level, lflags, text, text_len))
			return text_len;
	}

	return log_store(facility, level, lflags, 0, dict, dictlen, text, text_len);
}

int vprintk_store(int facility, int level, const char *dict, size_t dictlen, const char *fmt,
		  va_list args)
{
	static char textbuf[LOG_LINE_MAX];
	char *text = textbuf;
	size_t text_len;
	enum log_flags lflags = (enum log_flags)0;

	text_len = vscnprintf(text, sizeof(textbuf), fmt, args);

	if (text_len && text[text_len - 1] == '\n') {
		text_len--;
		lflags = (enum log_flags)(lflags | LOG_NEWLINE);
	}

	/* Level markers: only kernel messages have them. */
	if (facility == 0) {
		int kern_level;

		while ((kern_level = printk_get_level(text)) != 0) {
			switch (kern_level) {
			case '0' ... '7':
				if (level == LOGLEVEL_DEFAULT)
					level = kern_level - '0';
				lflags = (enum log_flags)(lflags | LOG_PREFIX);
				break;
			case 'd':
				lflags = (enum log_flags)(lflags | LOG_PREFIX);
				break;
			case 'c':
				lflags = (enum log_flags)(lflags | LOG_CONT);
				break;
			}
			text_len -= 2;
			text += 2;
		}
	}

	if (level == LOGLEVEL_DEFAULT)
		level = default_message_loglevel;

	if (dict)
		lflags = (enum log_flags)(lflags | LOG_PREFIX | LOG_NEWLINE);

	return log_output(facility, level, lflags, dict, dictlen, text, text_len);
}

/* ------------------------------------------------------------------------
 * Rendering records
 * ---------------------------------------------------------------------- */

/* The decimal digits of v. */
static size_t dec_width(u64 v)
{
	size_t n = 1;

	while (v >= 10) {
		v /= 10;
		n++;
	}
	return n;
}

static size_t print_syslog(unsigned int level, char *buf)
{
	return sprintf(buf, "<%u>", level);
}

static size_t print_time(u64 ts, char *buf)
{
	unsigned long rem_nsec = ts % 1000000000ULL;
	u64 secs = ts / 1000000000ULL;

	if (!buf)
		/* "[%5lu.000000] ": the seconds take at least five columns. */
		return max(dec_width(secs), (size_t)5) + 10;

	return sprintf(buf, "[%5lu.%06lu] ", (unsigned long)secs, rem_nsec / 1000);
}

size_t print_prefix(const struct printk_log *msg, bool syslog, char *buf)
{
	size_t len = 0;
	unsigned int prefix = (msg->facility << 3) | msg->level;

	if (syslog) {
		if (buf) {
			len += print_syslog(prefix, buf);
		} else {
			len += 3;
			len += prefix > 999;
			len += prefix > 99;
			len += prefix > 9;
		}
	}

	if (printk_time)
		len += print_time(msg->ts_nsec, buf ? buf + len : nullptr);
	return len;
}

size_t msg_print_text(const struct printk_log *msg, bool syslog, char *buf, size_t size)
{
	const char *text = log_text(msg);
	size_t text_size = msg->text_len;
	size_t len = 0;

	do {
		const char *next = (const char *)memchr(text, '\n', text_size);
		size_t text_len;

		if (next) {
			text_len = next - text;
			next++;
			text_size -= next - text;
		} else {
			text_len = text_size;
		}

		if (buf) {
			if (print_prefix(msg, syslog, nullptr) + text_len + 1 >= size - len)
				break;

			len += print_prefix(msg, syslog, buf + len);
			memcpy(buf + len, text, text_len);
			len += text_len;
			buf[len++] = '\n';
		} else {
			len += print_prefix(msg, syslog, nullptr);
			len += text_len;
			len++;
		}

		text = next;
	} while (text);

	return len;
}

ssize_t msg_print_ext_header(char *buf, size_t size, const struct printk_log *msg, u64 seq)
{
	u64 ts_usec = msg->ts_nsec / 1000;

	return scnprintf(buf, size, "%u,%llu,%llu,%c;", (msg->facility << 3) | msg->level,
			 (unsigned long long)seq, (unsigned long long)ts_usec,
			 (msg->flags & LOG_CONT) ? 'c' : '-');
}

/* Writes bytes escaping controls, bytes from 0x7f and backslashes as "\xNN". */
static char *ext_escape(char *p, char *e, const char *s, size_t n)
{
	for (size_t i = 0; i < n; i++) {
		unsigned char c = s[i];

		if (c < ' ' || c >= 127 || c == '\\')
			p += scnprintf(p, e - p, "\\x%02x", c);
		else if (p < e)
			*p++ = c;
	}
	return p;
}

ssize_t msg_print_ext_body(char *buf, size_t size, const char *dict, size_t dict_len,
			   const char *text, size_t text_len)
{
	char *p = buf, *e = buf + size;

	p = ext_escape(p, e, text, text_len);
	if (p < e)
		*p++ = '\n';

	if (dict_len && p < e) {
		size_t start = 0;

		/* One line per entry: a blank, the entry, a newline for its NUL. */
		for (size_t i = 0; i <= dict_len && p < e; i++) {
			if (i < dict_len && dict[i])
				continue;
			*p++ = ' ';
			p = ext_escape(p, e, dict + start, i - start);
			if (p < e)
				*p++ = '\n';
			start = i + 1;
		}
	}

	return p - buf;
}

/* ------------------------------------------------------------------------
 * Boot options of the buffer
 * ---------------------------------------------------------------------- */

void log_buf_len_update(u64 size)
{
	if (size > (u64)LOG_BUF_LEN_MAX) {
		size = (u64)LOG_BUF_LEN_MAX;
		pr_err("log_buf over 2G is not supported.\n");
	}

	if (size)
		size = roundup_pow_of_two((unsigned long)size);
	if (size > log_buf_len)
		new_log_buf_len = (unsigned long)size;
}

int __init log_buf_len_setup(char *str)
{
	u64 size;

	if (!str)
		return -EINVAL;

	size = memparse(str, &str);
	log_buf_len_update(size);
	return 0;
}
early_param("log_buf_len", log_buf_len_setup);

char *log_buf_addr_get(void)
{
	return log_buf;
}

u32 log_buf_len_get(void)
{
	return log_buf_len;
}

/* ------------------------------------------------------------------------
 * Console state
 * ---------------------------------------------------------------------- */

struct console *console_drivers;
EXPORT_SYMBOL(console_drivers);

int nr_ext_console_drivers;

/* The next record to print; an exclusive console replays alone until the stop value. */
static u64 console_seq;
static u32 console_idx;
static struct console *exclusive_console;
static u64 exclusive_console_stop_seq;

static int console_locked, console_suspended;
static int console_may_schedule;
bool console_suspend_enabled = true;
EXPORT_SYMBOL(console_suspend_enabled);

bool ignore_loglevel;
int console_msg_format; /* 0 default, 1 syslog */

/*
 * The console semaphore (count 1). Until the sleeping semaphore of the
 * scheduler exists, a waiter spins; at start-up on the boot CPU nothing
 * contends for it.
 */
static DEFINE_RAW_SPINLOCK(console_sem_lock);
static int console_sem_count = 1;

static bool console_sem_trydown(void)
{
	unsigned long flags;
	bool taken = false;

	raw_spin_lock_irqsave(&console_sem_lock, flags);
	if (console_sem_count > 0) {
		console_sem_count--;
		taken = true;
	}
	raw_spin_unlock_irqrestore(&console_sem_lock, flags);
	return taken;
}

static void console_sem_down(void)
{
	while (!console_sem_trydown())
		cpu_relax();
}

static void console_sem_up(void)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&console_sem_lock, flags);
	console_sem_count++;
	raw_spin_unlock_irqrestore(&console_sem_lock, flags);
}

/* Hand-over of the console lock between printing CPUs. */
static DEFINE_RAW_SPINLOCK(console_owner_lock);
static const void *console_owner;
static bool console_waiter;

static bool suppress_message_printing(int level)
{
	return level >= console_loglevel && !ignore_loglevel;
}

int __init ignore_loglevel_setup(char *str)
{
	ignore_loglevel = true;
	pr_info("debug: ignoring loglevel setting.\n");
	return 0;
}
early_param("ignore_loglevel", ignore_loglevel_setup);

int __init console_msg_format_setup(char *str)
{
	if (!strcmp(str, "syslog"))
		console_msg_format = 1;
	if (!strcmp(str, "default"))
		console_msg_format = 0;
	return 1;
}
__setup("console_msg_format=", console_msg_format_setup);

int __init console_suspend_disable(char *str)
{
	console_suspend_enabled = false;
	return 1;
}
__setup("no_console_suspend", console_suspend_disable);

void console_lock(void)
{
	console_sem_down();
	if (console_suspended)
		return;
	console_locked = 1;
	console_may_schedule = 1;
}
EXPORT_SYMBOL(console_lock);

int console_trylock(void)
{
	if (!console_sem_trydown())
		return 0;
	if (console_suspended) {
		console_sem_up();
		return 0;
	}
	console_locked = 1;
	console_may_schedule = 0;
	return 1;
}
EXPORT_SYMBOL(console_trylock);

int is_console_locked(void)
{
	return console_locked;
}
EXPORT_SYMBOL(is_console_locked);

void console_conditional_schedule(void)
{
	/* Nothing to yield to until the scheduler runs. */
}
EXPORT_SYMBOL(console_conditional_schedule);

/*
 * Takes the console lock, or waits for the CPU that is printing to hand it
 * over at the end of its record. Returns 1 when this caller now holds it.
 */
static int console_trylock_spinning(void)
{
	unsigned long flags;
	bool waiter;
	bool spin = false;

	if (console_trylock())
		return 1;

	raw_spin_lock_irqsave(&console_owner_lock, flags);
	waiter = READ_ONCE(console_waiter);
	if (!waiter && console_owner && console_owner != printk_caller()) {
		WRITE_ONCE(console_waiter, true);
		spin = true;
	}
	raw_spin_unlock(&console_owner_lock);

	if (!spin) {
		local_irq_restore(flags);
		return 0;
	}

	while (READ_ONCE(console_waiter))
		cpu_relax();
	local_irq_restore(flags);
	return 1;
}

static void console_lock_spinning_enable(void)
{
	raw_spin_lock(&console_owner_lock);
	console_owner = printk_caller();
	raw_spin_unlock(&console_owner_lock);
}

/* Returns 1 when a waiter took over the console lock. */
static int console_lock_spinning_disable_and_check(void)
{
	int waiter;

	raw_spin_lock(&console_owner_lock);
	waiter = READ_ONCE(console_waiter);
	console_owner = nullptr;
	raw_spin_unlock(&console_owner_lock);

	if (!waiter)
		return 0;

	WRITE_ONCE(console_waiter, false);
	return 1;
}

/* Writes one rendered record to every console that may print it now. */
static void call_console_drivers(const char *ext_text, size_t ext_len, const char *text,
				 size_t len)
{
	struct console *con;

	if (!console_drivers)
		return;

	for (con = console_drivers; con; con = con->next) {
		if (exclusive_console && con != exclusive_console)
			continue;
		if (!(con->flags & CONSOLE_FLAG_ENABLED))
			continue;
		if (!con->write)
			continue;
		if (con->flags & CONSOLE_FLAG_EXTENDED)
			con->write(con, ext_text, ext_len);
		else
			con->write(con, text, len);
	}
}

void console_unlock(void)
{
	static char ext_text[CONSOLE_EXT_LOG_MAX];
	static char text[LOG_LINE_MAX + PREFIX_MAX];
	unsigned long flags;
	bool do_cond_resched, retry;

	if (console_suspended) {
		console_sem_up();
		return;
	}

	do_cond_resched = console_may_schedule;
again:
	console_may_schedule = 0;

	for (;;) {
		struct printk_log *msg;
		size_t ext_len = 0;
		size_t len;

		local_irq_save(flags);
		raw_spin_lock(&logbuf_lock);
		if (console_seq < log_first_seq) {
			len = scnprintf(text, sizeof(text), "** %llu printk messages dropped **\n",
					(unsigned long long)(log_first_seq - console_seq));
			console_seq = log_first_seq;
			console_idx = log_first_idx;
		} else {
			len = 0;
		}
skip:
		if (console_seq == log_next_seq)
			break;

		msg = log_from_idx(console_idx);
		if (suppress_message_printing(msg->level)) {
			/* Consumed, not kept: a later level change does not bring it back. */
			console_idx = log_next(console_idx);
			console_seq++;
			goto skip;
		}

		if (exclusive_console && console_seq >= exclusive_console_stop_seq)
			exclusive_console = nullptr;

		len += msg_print_text(msg, console_msg_format == 1, text + len,
				      sizeof(text) - len);
		if (nr_ext_console_drivers) {
			ext_len = msg_print_ext_header(ext_text, sizeof(ext_text), msg, console_seq);
			ext_len += msg_print_ext_body(ext_text + ext_len, sizeof(ext_text) - ext_len,
						      log_dict(msg), msg->dict_len, log_text(msg),
						      msg->text_len);
		}
		console_idx = log_next(console_idx);
		console_seq++;
		raw_spin_unlock(&logbuf_lock);

		console_lock_spinning_enable();
		call_console_drivers(ext_text, ext_len, text, len);
		if (console_lock_spinning_disable_and_check()) {
			local_irq_restore(flags);
			return;
		}

		local_irq_restore(flags);
		if (do_cond_resched)
			console_conditional_schedule();
	}

	console_locked = 0;
	raw_spin_unlock(&logbuf_lock);
	console_sem_up();

	/* Records that arrived after the last check are printed by whoever locks next. */
	raw_spin_lock(&logbuf_lock);
	retry = console_seq != log_next_seq;
	raw_spin_unlock(&logbuf_lock);
	local_irq_restore(flags);

	if (retry && console_trylock())
		goto again;
}
EXPORT_SYMBOL(console_unlock);

/* Asks every enabled console to show its screen again (an oops or panic is printing). */
void console_unblank(void)
{
	if (oops_in_progress) {
		if (!console_sem_trydown())
			return;
	} else {
		console_sem_down();
	}
	console_locked = 1;
	console_may_schedule = 0;
	for (struct console *c = console_drivers; c; c = c->next)
		if ((c->flags & CONSOLE_FLAG_ENABLED) && c->unblank)
			c->unblank();
	console_unlock();
}

void console_flush_on_panic(void)
{
	/* Print even when another CPU holds the lock: it may never let go. */
	console_trylock();
	console_may_schedule = 0;
	console_unlock();
}

void suspend_console(void)
{
	if (!console_suspend_enabled)
		return;
	pr_info("Suspending console(s) (use no_console_suspend to debug)\n");
	console_lock();
	console_suspended = 1;
	console_sem_up();
}

void resume_console(void)
{
	if (!console_suspend_enabled)
		return;
	console_sem_down();
	console_suspended = 0;
	console_unlock();
}

/* ------------------------------------------------------------------------
 * Emission
 * ---------------------------------------------------------------------- */

/* Bits of printk_pending: what this CPU's interrupt work is to do. */
#define PRINTK_PENDING_WAKEUP 0x01
#define PRINTK_PENDING_OUTPUT 0x02

static DEFINE_PER_CPU(int, printk_pending);

static void wake_up_klogd_work_func(struct irq_work *irq_work)
{
	int pending = __this_cpu_xchg(printk_pending, 0);

	if (pending & PRINTK_PENDING_OUTPUT) {
		/* If trylock fails, the holder prints what is pending. */
		if (console_trylock())
			console_unlock();
	}
	if (pending & PRINTK_PENDING_WAKEUP)
		wake_up_interruptible(&log_wait);
}

static DEFINE_PER_CPU(struct irq_work, wake_up_klogd_work) = {
	IRQ_WORK_FLAG_LAZY, { NULL }, wake_up_klogd_work_func
};

/*
 * Schedules console output from this CPU's interrupt work, outside the
 * caller's locks. Before the per-CPU data exists (start-up, before the
 * scheduler runs) no caller can hold a scheduler lock, so the records are
 * printed at once instead.
 */
void defer_console_output(void)
{
	if (!printk_percpu_data_ready()) {
		if (console_trylock())
			console_unlock();
		return;
	}
	preempt_disable();
	__this_cpu_or(printk_pending, PRINTK_PENDING_OUTPUT);
	irq_work_queue(this_cpu_ptr(&wake_up_klogd_work));
	preempt_enable();
}

void wake_up_klogd(void)
{
	/* Readers of the log cannot wait before the per-CPU data exists. */
	if (!printk_percpu_data_ready())
		return;
	preempt_disable();
	if (waitqueue_active(&log_wait)) {
		__this_cpu_or(printk_pending, PRINTK_PENDING_WAKEUP);
		irq_work_queue(this_cpu_ptr(&wake_up_klogd_work));
	}
	preempt_enable();
}

int vprintk_emit(int facility, int level, const char *dict, size_t dictlen, const char *fmt,
		 va_list args)
{
	int printed_len;
	bool in_sched = false, pending_output;
	unsigned long flags;
	u64 curr_log_seq;

	if (level == LOGLEVEL_SCHED) {
		level = LOGLEVEL_DEFAULT;
		in_sched = true;
	}

	raw_spin_lock_irqsave(&logbuf_lock, flags);
	curr_log_seq = log_next_seq;
	printed_len = vprintk_store(facility, level, dict, dictlen, fmt, args);
	pending_output = (curr_log_seq != log_next_seq);
	raw_spin_unlock_irqrestore(&logbuf_lock, flags);

	if (!in_sched && pending_output) {
		if (console_trylock_spinning())
			console_unlock();
	}

	if (pending_output)
		wake_up_klogd();
	return printed_len;
}
EXPORT_SYMBOL(vprintk_emit);

int vprintk_default(const char *fmt, va_list args)
{
	return vprintk_emit(0, LOGLEVEL_DEFAULT, nullptr, 0, fmt, args);
}
EXPORT_SYMBOL(vprintk_default);

/* Normal context is the only one until the per-CPU side buffers exist. */
int vprintk(const char *fmt, va_list args)
{
	return vprintk_default(fmt, args);
}
EXPORT_SYMBOL(vprintk);

int printk_emit(int facility, int level, const char *dict, size_t dictlen, const char *fmt, ...)
{
	va_list args;
	int r;

	va_start(args, fmt);
	r = vprintk_emit(facility, level, dict, dictlen, fmt, args);
	va_end(args);
	return r;
}
EXPORT_SYMBOL(printk_emit);

int printk(const char *fmt, ...)
{
	va_list args;
	int r;

	va_start(args, fmt);
	r = vprintk(fmt, args);
	va_end(args);
	return r;
}
EXPORT_SYMBOL(printk);

int vprintk_deferred(const char *fmt, va_list args)
{
	int r = vprintk_emit(0, LOGLEVEL_SCHED, nullptr, 0, fmt, args);

	defer_console_output();
	return r;
}

int printk_deferred(const char *fmt, ...)
{
	va_list args;
	int r;

	va_start(args, fmt);
	r = vprintk_deferred(fmt, args);
	va_end(args);
	return r;
}
EXPORT_SYMBOL(printk_deferred);

/* ------------------------------------------------------------------------
 * Console selection and registration
 * ---------------------------------------------------------------------- */

struct console_cmdline console_cmdline[MAX_CMDLINECONSOLES];
int preferred_console = -1;
int console_set_on_cmdline;
int keep_bootcon;

static int __add_preferred_console(const char *name, int idx, char *options, char *brl_options)
{
	struct console_cmdline *c;
	int i;

	for (i = 0, c = console_cmdline; i < MAX_CMDLINECONSOLES && c->name[0]; i++, c++) {
		if (strcmp(c->name, name) == 0 && c->index == idx) {
			if (!brl_options)
				preferred_console = i;
			return 0;
		}
	}
	if (i == MAX_CMDLINECONSOLES)
		return -E2BIG;
	if (!brl_options)
		preferred_console = i;
	strlcpy(c->name, name, sizeof(c->name));
	c->options = options;
	c->brl_options = brl_options;
	c->index = idx;
	return 0;
}

int add_preferred_console(char *name, int idx, char *options)
{
	return __add_preferred_console(name, idx, options, nullptr);
}

/* "brl," and "brl=OPTIONS," prefixes: a braille console. Returns -EINVAL when malformed. */
static int _braille_console_setup(char **str, char **brl_options)
{
	static char empty[] = "";

	if (!strncmp(*str, "brl,", 4)) {
		*brl_options = empty;
		*str += 4;
	} else if (!strncmp(*str, "brl=", 4)) {
		*brl_options = *str + 4;
		*str = strchr(*brl_options, ',');
		if (!*str) {
			pr_err("braille: need port name after brl=\n");
			return -EINVAL;
		}
		*((*str)++) = 0;
	}
	return 0;
}

int __init console_setup(char *str)
{
	char buf[sizeof(console_cmdline[0].name) + 4]; /* 4 for "ttyS" */
	char *s, *options, *brl_options = nullptr;
	int idx;

	/* An empty value or "null" selects the null console. */
	if (str[0] == 0 || strcmp(str, "null") == 0) {
		__add_preferred_console("ttynull", 0, nullptr, nullptr);
		return 1;
	}

	if (_braille_console_setup(&str, &brl_options))
		return 1;

	if (str[0] >= '0' && str[0] <= '9') {
		strcpy(buf, "ttyS");
		strncpy(buf + 4, str, sizeof(buf) - 5);
	} else {
		strncpy(buf, str, sizeof(buf) - 1);
	}
	buf[sizeof(buf) - 1] = 0;
	options = strchr(str, ',');
	if (options)
		*(options++) = 0;
	for (s = buf; *s; s++)
		if ((*s >= '0' && *s <= '9') || *s == ',')
			break;
	idx = simple_strtoul(s, nullptr, 10);
	*s = 0;

	__add_preferred_console(buf, idx, options, brl_options);
	console_set_on_cmdline = 1;
	return 1;
}
__setup("console=", console_setup);

int __init keep_bootcon_setup(char *str)
{
	keep_bootcon = 1;
	pr_info("debug: skip boot console de-registration.\n");
	return 0;
}
early_param("keep_bootcon", keep_bootcon_setup);

static bool console_listed(const struct console *newcon)
{
	for (struct console *con = console_drivers; con; con = con->next)
		if (con == newcon)
			return true;
	return false;
}

void register_console(struct console *newcon)
{
	static bool has_preferred;
	struct console *bcon = nullptr;
	struct console_cmdline *c;
	int i;

	if (console_listed(newcon)) {
		WARN(1, "console '%s%d' already registered\n", newcon->name, newcon->index);
		return;
	}

	/* Boot consoles only before any real console. */
	if (console_drivers && (newcon->flags & CONSOLE_FLAG_BOOT)) {
		for (struct console *con = console_drivers; con; con = con->next) {
			if (!(con->flags & CONSOLE_FLAG_BOOT)) {
				pr_info("Too late to register bootconsole %s%d\n", newcon->name,
					newcon->index);
				return;
			}
		}
	}

	if (console_drivers && (console_drivers->flags & CONSOLE_FLAG_BOOT))
		bcon = console_drivers;

	if (!has_preferred || bcon || !console_drivers)
		has_preferred = preferred_console >= 0;

	/* Nothing chosen yet: the first console that can start is taken. */
	if (!has_preferred) {
		if (newcon->index < 0)
			newcon->index = 0;
		if (newcon->setup == nullptr || newcon->setup(newcon, nullptr) == 0) {
			newcon->flags |= CONSOLE_FLAG_ENABLED;
			if (newcon->device) {
				newcon->flags |= CONSOLE_FLAG_PREFERRED;
				has_preferred = true;
			}
		}
	}

	/* The command-line entries, in order; the first that applies decides. */
	for (i = 0, c = console_cmdline; i < MAX_CMDLINECONSOLES && c->name[0]; i++, c++) {
		if (!newcon->match ||
		    newcon->match(newcon, c->name, c->index, c->options) != 0) {
			/* Default matching by name and index. */
			BUILD_BUG_ON(sizeof(c->name) != sizeof(newcon->name));
			if (strcmp(c->name, newcon->name) != 0)
				continue;
			if (newcon->index >= 0 && newcon->index != c->index)
				continue;
			if (newcon->index < 0)
				newcon->index = c->index;

			if (c->brl_options) {
				/* No braille layer in this build. */
				return;
			}

			if (newcon->setup && newcon->setup(newcon, c->options) != 0)
				break;
		}

		newcon->flags |= CONSOLE_FLAG_ENABLED;
		if (i == preferred_console) {
			newcon->flags |= CONSOLE_FLAG_PREFERRED;
			has_preferred = true;
		}
		break;
	}

	if (!(newcon->flags & CONSOLE_FLAG_ENABLED))
		return;

	/* What the boot console showed is not shown again on its successor. */
	if (bcon && ((newcon->flags & (CONSOLE_FLAG_PREFERRED | CONSOLE_FLAG_BOOT)) ==
		     CONSOLE_FLAG_PREFERRED))
		newcon->flags &= ~CONSOLE_FLAG_REPLAY;

	console_lock();
	if ((newcon->flags & CONSOLE_FLAG_PREFERRED) || console_drivers == nullptr) {
		newcon->next = console_drivers;
		console_drivers = newcon;
		if (newcon->next)
			newcon->next->flags &= ~CONSOLE_FLAG_PREFERRED;
	} else {
		newcon->next = console_drivers->next;
		console_drivers->next = newcon;
	}

	if (newcon->flags & CONSOLE_FLAG_EXTENDED)
		if (!nr_ext_console_drivers++)
			pr_info("printk: continuation disabled due to ext consoles, expect more fragments in /dev/kmsg\n");

	if (newcon->flags & CONSOLE_FLAG_REPLAY) {
		/* The new console alone replays until it reaches what the others printed. */
		nv::guard<raw_spinlock_t, nv::irqsave> g(&logbuf_lock);
		exclusive_console = newcon;
		exclusive_console_stop_seq = console_seq;
		console_seq = syslog_seq;
		console_idx = syslog_idx;
	}
	console_unlock();

	pr_info("%sconsole [%s%d] enabled\n", (newcon->flags & CONSOLE_FLAG_BOOT) ? "boot" : "",
		newcon->name, newcon->index);

	if (bcon && ((newcon->flags & (CONSOLE_FLAG_PREFERRED | CONSOLE_FLAG_BOOT)) ==
		     CONSOLE_FLAG_PREFERRED) &&
	    !keep_bootcon) {
		for (struct console *con = console_drivers, *next; con; con = next) {
			next = con->next;
			if (con->flags & CONSOLE_FLAG_BOOT)
				unregister_console(con);
		}
	}
}
EXPORT_SYMBOL(register_console);

int unregister_console(struct console *console)
{
	struct console *con, **link;
	int res = 1;

	pr_info("%sconsole [%s%d] disabled\n", (console->flags & CONSOLE_FLAG_BOOT) ? "boot" : "",
		console->name, console->index);

	console_lock();
	for (link = &console_drivers; (con = *link) != nullptr; link = &con->next) {
		if (con == console) {
			*link = con->next;
			res = 0;
			break;
		}
	}

	if (!res && (console->flags & CONSOLE_FLAG_EXTENDED))
		nr_ext_console_drivers--;

	/* The preferred mark passes to the new head. */
	if (!res && console_drivers && (console->flags & CONSOLE_FLAG_PREFERRED))
		console_drivers->flags |= CONSOLE_FLAG_PREFERRED;

	console->flags &= ~CONSOLE_FLAG_ENABLED;
	console_unlock();
	return res;
}
EXPORT_SYMBOL(unregister_console);

void console_stop(struct console *console)
{
	console_lock();
	console->flags &= ~CONSOLE_FLAG_ENABLED;
	console_unlock();
}
EXPORT_SYMBOL(console_stop);

void console_start(struct console *console)
{
	console_lock();
	console->flags |= CONSOLE_FLAG_ENABLED;
	console_unlock();
}
EXPORT_SYMBOL(console_start);

struct tty_driver *console_device(int *index)
{
	struct tty_driver *driver = nullptr;

	console_lock();
	for (struct console *c = console_drivers; c; c = c->next) {
		if (!c->device)
			continue;
		driver = c->device(c, index);
		if (driver)
			break;
	}
	console_unlock();
	return driver;
}

void __init console_init(void)
{
	/* The default line discipline first: a console's terminal is opened with it. */
	n_tty_init();
	/* The console initcalls, in link order. */
	for (initcall_t *call = __con_initcall_start; call < __con_initcall_end; call++)
		(*call)();
}
