/*
 * The terminal tests' view of the kernel-side fixture (tty_kside.cpp): one
 * terminal of a recording driver, with a recording line discipline and its
 * port, files open on it, and a few tasks in sessions and process groups.
 * Plain C types only, so both sides see the same layout.
 */
#ifndef TTY_VIEW_H
#define TTY_VIEW_H

#ifdef __cplusplus
extern "C" {
#endif

#define TV_MAX_CALLS 16
#define TV_RX_MAX 8192

/* What the driver, the discipline, the port hooks and the signal calls saw. */
struct tv_record {
	/* Driver. */
	int write_room; /* room the driver has left, used up by writes (-1: unlimited) */
	int drv_write_calls, drv_write_bytes;
	int drv_hangups, drv_closes, drv_flush_buffer;
	int breaks[TV_MAX_CALLS]; /* break_ctl states in call order */
	int nbreaks;
	unsigned int mset_set, mset_clear;
	int mset_calls;
	int has_tiocm; /* the driver has tiocmget and tiocmset */
	int has_write_room;
	int drv_ioctl_calls;
	/* Discipline. */
	int ld_write_sizes[TV_MAX_CALLS];
	int ld_writes;
	int ld_read_ret;
	int ld_flushes;
	int ld_hangups, ld_hangup_reinit;
	int ld_ioctl_ret; /* what the discipline's ioctl returns */
	int ld_has_ioctl;
	int ld_take;	     /* what receive_buf2 still takes, used up by deliveries (-1: all) */
	int ld_receive_buf2; /* the discipline has receive_buf2 (else only receive_buf) */
	int ld_present;	     /* the terminal has a discipline */
	/* Input that reached the discipline or the test client. */
	unsigned char rx[TV_RX_MAX];
	unsigned char rx_flags[TV_RX_MAX];
	int rx_len;
	int rx_calls;
	int rx_flags_absent; /* the last delivery came without flag bytes */
	/* Port hooks. */
	int activates, activate_ret, shutdowns, dtr_raises, dtr_drops, destructs;
	int carrier;
	int schedules; /* sleeps until woken */
	/* Sleeps and drains. */
	long sleep_ticks;	/* the last interruptible timed sleep */
	unsigned int msleep_ms; /* the last interruptible millisecond sleep */
	long wait_until_sent;	/* the timeout of the last drain, -1 when none */
	/* Signals: kind 1 to a process group (nr), 2 to a task's thread group (pid). */
	int sig_kind[TV_MAX_CALLS], sig_target[TV_MAX_CALLS], sig_no[TV_MAX_CALLS];
	int nsigs;
	/* Capabilities and the process-group state the checks read. */
	int cap_sys_admin;
	int orphaned;
	/* Device registration. */
	int serdev_takes; /* the serial-device bus claims the port */
	int tty_devices_registered, tty_devices_unregistered;
};

struct tv_chunk {
	int size, used, commit, read, flags;
};

struct tv_record *tv_rec(void);

/* A fresh terminal "ttyT3" (major 136, minor 0x123) with cflag B9600|CS8|CREAD|HUPCL. */
void tv_reset(void);
void tv_set_cflag(unsigned int cflag);
int tv_tty_flag(int bit);
void tv_set_tty_flag(int bit, int on);
int tv_tty_refs(void);
void tv_set_pty(int subtype); /* the driver becomes a pty driver of this subtype (0: serial) */

/* Flip buffers. */
int tv_insert(const unsigned char *chars, unsigned int n, char flag);
int tv_insert_flags(const unsigned char *chars, const char *flags, unsigned int n);
int tv_insert_char(unsigned char ch, char flag);
void tv_push(void);
int tv_chunks(struct tv_chunk *out, int max); /* the queue from head, sentinel included */
const unsigned char *tv_chunk_data(int index);
int tv_set_limit(int limit);
int tv_mem_used(void);
void tv_flush(void);
void tv_lock_exclusive(void);
void tv_unlock_exclusive(void);
void tv_test_client(int on); /* input goes to the test client instead of the discipline */
void tv_hold_work(int on);   /* queued work waits until released */
int tv_work_pending(void);
int tv_receive_room(unsigned int room); /* sets tty->receive_room */

/* Ports. */
void tv_port_setup(int console, int drain_delay, unsigned int closing_wait);
void tv_port_set_counts(int tty_count, int port_count);
int tv_port_count(void);
int tv_port_iflag(int bit);
void tv_port_set_iflag(int bit, int on);
int tv_port_close_start(void);
void tv_port_close(void);
int tv_port_open(void *file);
/* What happens while the caller sleeps next: the carrier rises, a hangup, a signal. */
#define TV_SCHED_CARRIER 1
#define TV_SCHED_HANGUP 2
#define TV_SCHED_SIGNAL 3
void tv_on_schedule(int what);
void tv_port_set_flags(unsigned long flags);
void tv_port_hangup(void);
int tv_port_has_tty(void);
int tv_port_put_last(int with_itty); /* 1 when the port was destroyed */
int tv_port_register(void); /* 1: a terminal node was made, 0: the bus took it, or -errno */
void tv_port_unregister(void);

/* Files (kind 0 read-write terminal file, 1 console file, 2 write-only, 3 non-blocking). */
void *tv_file(int kind);
long tv_write(void *file, const void *buf, unsigned int n);
long tv_read(void *file, void *buf, unsigned int n);
unsigned int tv_poll(void *file);
long tv_ioctl(void *file, unsigned int cmd, unsigned long arg);
int tv_fasync(void *file, int on);
int tv_file_hung_up(void *file);
int tv_write_cnt(void);
void tv_hangup(int exit_session);
void tv_sak(void);
void tv_lock_writes(int on); /* holds atomic_write_lock as another writer would */
void tv_set_winsize(unsigned short rows, unsigned short cols);

/* Tasks: index 0..5, each a one-thread process with its own process group and session ids. */
void tv_task(int idx, int pid, int pgid, int sid, int leader);
void tv_current(int idx);
void tv_ignore(int idx, int sig, int how); /* how 1: SIG_IGN, 2: blocked */
int tv_task_has_tty(int idx);
void tv_task_set_tty(int idx);
int tv_tty_session(void); /* the owning session's id, 0 when none */
int tv_tty_pgrp(void);
void tv_tty_set_owner(int sid, int pgid);
int tv_check_change(int sig);
void tv_open_set_tty(void *file);
void tv_disassociate(int on_exit);
int tv_signal_session_leader(int exit_session);

#ifdef __cplusplus
}
#endif

#endif
