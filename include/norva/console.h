/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Consoles: the outputs that kernel log records are printed on.
 *
 * A driver fills a struct console and offers it with register_console();
 * printk then calls its write operation with each record more urgent than the
 * console log level. The console lock (console_lock/console_trylock/
 * console_unlock) serialises all console output and the console list;
 * console_unlock prints every pending record before it releases the lock.
 * Boot consoles (CONSOLE_FLAG_BOOT) print from early start-up until the first
 * real preferred console registers.
 */
#ifndef _NORVA_CONSOLE_H
#define _NORVA_CONSOLE_H

#include <norva/compiler.h>
#include <norva/types.h>

struct tty_driver;

/* Console flags. */
#define CONSOLE_FLAG_REPLAY 1	/* replay the log on registration */
#define CONSOLE_FLAG_PREFERRED 2 /* the preferred console: /dev/console */
#define CONSOLE_FLAG_ENABLED 4
#define CONSOLE_FLAG_BOOT 8	/* early console, replaced by a real one */
#define CONSOLE_FLAG_ANYTIME 16	/* may run on a CPU that is not online yet */
#define CONSOLE_FLAG_BRAILLE 32
#define CONSOLE_FLAG_EXTENDED 64 /* takes the extended record form */

/* One console. Owned by its driver; the list link is printk's. */
struct console {
	char name[16];
	/* Prints text that may hold several lines; called with the console lock held. */
	void (*write)(struct console *co, const char *text, unsigned len);
	int (*read)(struct console *co, char *buf, unsigned len);
	/* The TTY driver behind the console and its line, through index. */
	struct tty_driver *(*device)(struct console *co, int *index);
	void (*unblank)(void);
	/* 0 when the console can run with these options (may be NULL). */
	int (*setup)(struct console *co, char *options);
	/* 0 when the console takes the command-line entry name/idx. */
	int (*match)(struct console *co, char *name, int idx, char *options);
	short flags;
	short index; /* -1: any, chosen at registration */
	int cflag;
	unsigned int ispeed;
	unsigned int ospeed;
	void *data;
	struct console *next;
};

__BEGIN_DECLS

/* The registered consoles; the preferred one first. Changed under the console lock. */
extern struct console *console_drivers;

/* Offers a console; it is enabled and listed only when selected (see printk.cpp). */
void register_console(struct console *co);
/* 0 when removed, 1 when it was not registered. */
int unregister_console(struct console *co);
/* Stops or resumes printing to one console. */
void console_stop(struct console *co);
void console_start(struct console *co);
/* The TTY driver of the first console with a device operation, or NULL. */
struct tty_driver *console_device(int *index);
/* Records a console as preferred, as if named by "console="; 0 or -E2BIG. */
int add_preferred_console(char *name, int idx, char *options);

/* The console lock. console_lock may sleep; console_trylock returns 1 when taken. */
void console_lock(void);
int console_trylock(void);
/* Prints every pending record to the consoles, then releases the lock. */
void console_unlock(void);
int is_console_locked(void);
void console_conditional_schedule(void);

/* Calls every enabled console's unblank operation (only a try-lock during an oops). */
void console_unblank(void);
/* Prints the log even when another CPU holds the console lock (panic path). */
void console_flush_on_panic(void);
/* Stop and restart console output around system sleep. */
void suspend_console(void);
void resume_console(void);

/* Runs the console initcalls (.con_initcall.init). Start-up only. */
void console_init(void);

extern bool console_suspend_enabled;

/*
 * A text-console driver behind the virtual terminals. The terminal layer
 * is not built yet; setup_arch chooses the initial driver.
 */
struct consw {
	const char *(*con_startup)(void);
};

/* The driver the terminals start with, and the one that does nothing. */
extern const struct consw *conswitchp;
extern const struct consw dummy_con;

__END_DECLS

#endif /* _NORVA_CONSOLE_H */
