/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Line disciplines and the semaphore that guards a terminal's discipline.
 *
 * A discipline registers a tty_ldisc_ops under a number 0..NR_LDISCS-1; each
 * terminal holds one tty_ldisc instance of its current discipline. Users of
 * the discipline (readers, writers, the flip-buffer worker) take a reference
 * with tty_ldisc_ref / tty_ldisc_ref_wait, which read-holds the terminal's
 * ldisc_sem; switching, hangup and release write-hold it.
 *
 * ld_semaphore is a reader/writer semaphore with timeouts on both sides and
 * writer preference: a waiting writer holds back new readers, and a writer
 * that gives up grants the lock to the readers it held back.
 */
#ifndef _NORVA_TTY_LDISC_H
#define _NORVA_TTY_LDISC_H

#include <norva/compiler.h>
#include <norva/fs.h>
#include <norva/spinlock_types.h>
#include <norva/types.h>

struct tty_struct;
struct file;
struct module;
struct poll_table_struct;
struct ktermios;
struct lock_class_key;
struct seq_operations;

/* ld_semaphore count: the low 16 bits count active holders. */
#define LDSEM_ACTIVE_MASK 0xffff
#define LDSEM_UNLOCKED 0
#define LDSEM_ACTIVE_BIAS 1
#define LDSEM_WAIT_BIAS (-0x10000)
#define LDSEM_READ_BIAS LDSEM_ACTIVE_BIAS
#define LDSEM_WRITE_BIAS (LDSEM_WAIT_BIAS + LDSEM_ACTIVE_BIAS)

struct __capability("ld_semaphore") ld_semaphore {
	atomic_t count;
	raw_spinlock_t wait_lock;
	unsigned int wait_readers __guarded_by(wait_lock);
	struct list_head read_wait __guarded_by(wait_lock);
	struct list_head write_wait __guarded_by(wait_lock);
};

/* Line-discipline numbers. */
#define N_TTY 0
#define N_MOUSE 2 /* the serial-input discipline ("input") */
#define N_PPS 18   /* pulse-per-second on a serial line's carrier */
#define N_NULL 27
#define NR_LDISCS 30

#define TTY_LDISC_MAGIC 0x5403

struct tty_ldisc_ops {
	int magic;
	const char *name;
	int num;
	int flags;
	int (*open)(struct tty_struct *tty);
	void (*close)(struct tty_struct *tty);
	void (*flush_buffer)(struct tty_struct *tty);
	ssize_t (*read)(struct tty_struct *tty, struct file *file, unsigned char __user *buf,
			size_t nr);
	ssize_t (*write)(struct tty_struct *tty, struct file *file, const unsigned char *buf,
			 size_t nr);
	int (*ioctl)(struct tty_struct *tty, struct file *file, unsigned int cmd,
		     unsigned long arg);
	long (*compat_ioctl)(struct tty_struct *tty, struct file *file, unsigned int cmd,
			     unsigned long arg);
	void (*set_termios)(struct tty_struct *tty, struct ktermios *old);
	__poll_t (*poll)(struct tty_struct *tty, struct file *file, struct poll_table_struct *wait);
	int (*hangup)(struct tty_struct *tty);
	void (*receive_buf)(struct tty_struct *tty, const unsigned char *cp, const char *fp,
			    int count);
	void (*write_wakeup)(struct tty_struct *tty);
	void (*dcd_change)(struct tty_struct *tty, unsigned int status);
	int (*receive_buf2)(struct tty_struct *tty, const unsigned char *cp, const char *fp,
			    int count);
	struct module *owner;
	int refcount; /* guarded by tty_ldiscs_lock */
};

struct tty_ldisc {
	struct tty_ldisc_ops *ops;
	struct tty_struct *tty;
};

__BEGIN_DECLS

/* ld_semaphore. Timeouts are in ticks; MAX_SCHEDULE_TIMEOUT waits forever. */
void __init_ldsem(struct ld_semaphore *sem, const char *name, struct lock_class_key *key);
#define init_ldsem(sem) __init_ldsem(sem, #sem, nullptr)
/* 1 when acquired, 0 on timeout. Sleeps uninterruptibly. */
int ldsem_down_read(struct ld_semaphore *sem, long timeout) __try_acquire_shared_cap(1, sem);
int ldsem_down_read_trylock(struct ld_semaphore *sem) __try_acquire_shared_cap(1, sem);
int ldsem_down_write(struct ld_semaphore *sem, long timeout) __try_acquire_cap(1, sem);
int ldsem_down_write_trylock(struct ld_semaphore *sem) __try_acquire_cap(1, sem);
void ldsem_up_read(struct ld_semaphore *sem) __release_shared_cap(sem);
void ldsem_up_write(struct ld_semaphore *sem) __release_cap(sem);

/* The discipline registry (numbers 0..NR_LDISCS-1). */
int tty_register_ldisc(int disc, struct tty_ldisc_ops *new_ldisc);
int tty_unregister_ldisc(int disc);

/*
 * References: read-hold the terminal's ldisc_sem while the discipline is used.
 * NULL when the terminal has no discipline (tty_ldisc_ref also when the
 * semaphore is not free); tty_ldisc_deref releases a non-NULL reference.
 */
struct tty_ldisc *tty_ldisc_ref_wait(struct tty_struct *tty);
struct tty_ldisc *tty_ldisc_ref(struct tty_struct *tty);
void tty_ldisc_deref(struct tty_ldisc *ld);

/* Drops the queued input through the attached discipline. */
void tty_ldisc_flush(struct tty_struct *tty);
/* The set-discipline ioctl: 0 or a negative error. */
int tty_set_ldisc(struct tty_struct *tty, int disc);
/* Replaces the discipline (ldisc_sem write-held). */
int tty_ldisc_reinit(struct tty_struct *tty, int disc);
/* Hangup: flushes, then re-creates (reinit) or kills the discipline. */
void tty_ldisc_hangup(struct tty_struct *tty, bool reinit);
/* Final close: kills the disciplines of the terminal and its link. */
void tty_ldisc_release(struct tty_struct *tty);
/* First open: opens the disciplines of tty and of o_tty (a pty peer, may be NULL). */
int tty_ldisc_setup(struct tty_struct *tty, struct tty_struct *o_tty);
/* Attaches discipline 0, unopened, to a new terminal / drops it at the free. */
int tty_ldisc_init(struct tty_struct *tty);
void tty_ldisc_deinit(struct tty_struct *tty);
/* Halts the discipline for a change: 0, or -EBUSY when timeout ticks pass. */
int tty_ldisc_lock(struct tty_struct *tty, unsigned long timeout);
void tty_ldisc_unlock(struct tty_struct *tty);

/* Loading disciplines on demand ("ldisc_autoload" under dev/tty). */
extern int tty_ldisc_autoload;
void tty_sysctl_init(void);
/* The "tty/ldiscs" listing. */
extern const struct seq_operations tty_ldiscs_seq_ops;

/* The built-in disciplines. */
void n_tty_init(void);
void n_tty_inherit_ops(struct tty_ldisc_ops *ops);
int n_null_init(void);
void n_null_exit(void);

__END_DECLS

#endif /* _NORVA_TTY_LDISC_H */
