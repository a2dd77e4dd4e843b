/* SPDX-License-Identifier: GPL-2.0 */
/*
 * File control and signal-driven I/O: the fcntl command table, a file's
 * owner (the process, thread or group signalled about it) and drivers'
 * subscription lists. A driver's fasync operation is
 *
 *   return fasync_helper(fd, file, on, &dev->async_queue);
 *
 * and its notifier kill_fasync(&dev->async_queue, SIGIO, POLL_IN).
 *
 * Lock order: a file's f_lock, then fasync_lock, then an entry's fa_lock.
 */
#ifndef _NORVA_FCNTL_H
#define _NORVA_FCNTL_H

#include <norva/compiler.h>
#include <norva/rcupdate.h>
#include <norva/spinlock.h>
#include <norva/rwlock.h>
#include <norva/types.h>
#include <uapi/norva/fcntl.h>

struct file;
struct fown_struct;
struct pid;
struct flock;
struct flock64;

/* Reasons of a notification (si_code of the queued signal). */
#define POLL_IN 1
#define POLL_OUT 2
#define POLL_MSG 3
#define POLL_ERR 4
#define POLL_PRI 5
#define POLL_HUP 6

/* SI_SIGIO, the code of a notification by a signal that has codes of its own. */
#include <uapi/norva/signal.h>

#define FASYNC_MAGIC 0x4601

/* One file's subscription to a driver's notification list. */
struct fasync_struct {
	rwlock_t fa_lock; /* guards fa_fd and fa_file against the notifier */
	int magic;
	int fa_fd;
	struct fasync_struct *fa_next; /* singly linked; readers walk it under RCU */
	struct file *fa_file;          /* null once removed */
	struct rcu_head fa_rcu;
};

__BEGIN_DECLS
long do_fcntl(int fd, unsigned int cmd, unsigned long arg, struct file *filp);
int setfl(int fd, struct file *filp, unsigned long arg);
int f_setown(struct file *filp, unsigned long arg, int force);
void __f_setown(struct file *filp, struct pid *pid, int type, int force);
void f_modown(struct file *filp, struct pid *pid, int type, int force);
void f_delown(struct file *filp);
pid_t f_getown(struct file *filp);
void send_sigio(struct fown_struct *fown, int fd, int band);
int send_sigurg(struct fown_struct *fown);

int fasync_helper(int fd, struct file *filp, int on, struct fasync_struct **fapp);
struct fasync_struct *fasync_alloc(void);
void fasync_free(struct fasync_struct *fa);
struct fasync_struct *fasync_insert_entry(int fd, struct file *filp, struct fasync_struct **fapp,
					  struct fasync_struct *fa);
int fasync_remove_entry(struct file *filp, struct fasync_struct **fapp);
void kill_fasync(struct fasync_struct **fp, int sig, int band);

/* Creates the subscription cache (a device initcall). */
int fcntl_init(void);

long sys_fcntl(unsigned int fd, unsigned int cmd, unsigned long arg);
long sys_fcntl64(unsigned int fd, unsigned int cmd, unsigned long arg);

/* The commands other parts answer: record locks, leases, directory notification, pipes, seals. */
int fcntl_getlk(struct file *filp, unsigned int cmd, struct flock *flock);
int fcntl_setlk(unsigned int fd, struct file *filp, unsigned int cmd, struct flock *flock);
int fcntl_getlk64(struct file *filp, unsigned int cmd, struct flock64 *flock);
int fcntl_setlk64(unsigned int fd, struct file *filp, unsigned int cmd, struct flock64 *flock);
int fcntl_setlease(unsigned int fd, struct file *filp, long arg);
int fcntl_getlease(struct file *filp);
int fcntl_dirnotify(int fd, struct file *filp, unsigned long arg);
long pipe_fcntl(struct file *file, unsigned int cmd, unsigned long arg);
long memfd_fcntl(struct file *file, unsigned int cmd, unsigned long arg);
__END_DECLS

#endif
