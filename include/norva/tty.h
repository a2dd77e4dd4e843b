/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Terminals.
 *
 * A tty_struct is one open terminal line: created by the first open of the
 * line, counted by every open (count) and by references (kref), and freed in
 * deferred work after its last reference. It carries the settings
 * (termios), the window size, the attached line discipline, the
 * job-control state and the open files (tty_files).
 *
 * Lock order: tty_mutex, then a terminal's tty_lock (a pty master's before
 * its slave's), then ldisc_sem for writing, then termios_rwsem; a
 * discipline reference before atomic_write_lock. files_lock, flow_lock and
 * ctrl_lock are taken innermost.
 */
#ifndef _NORVA_TTY_H
#define _NORVA_TTY_H

#include <norva/compiler.h>
#include <norva/fs.h>
#include <norva/jiffies.h>
#include <norva/kref.h>
#include <norva/list.h>
#include <norva/mutex.h>
#include <norva/rwsem.h>
#include <norva/spinlock_types.h>
#include <norva/tty_driver.h>
#include <norva/tty_ldisc.h>
#include <norva/tty_port.h>
#include <norva/types.h>
#include <norva/wait.h>
#include <norva/workqueue.h>
#include <uapi/norva/ioctls.h>
#include <uapi/norva/termbits.h>

struct pid;
struct fasync_struct;
struct file;
struct inode;
struct seq_file;
struct task_struct;
struct signal_struct;

#define TTY_MAGIC 0x5401
#define TTY_MAGIC_FREED 0xDEADDEAD

/* Bits of tty_struct.flags (atomic bit operations). */
#define TTY_FLAG_THROTTLED 0
#define TTY_FLAG_IO_ERROR 1
#define TTY_FLAG_OTHER_CLOSED 2
#define TTY_FLAG_EXCLUSIVE 3
#define TTY_FLAG_WRITE_WAKEUP 5
#define TTY_FLAG_LDISC_OPEN 11
#define TTY_FLAG_PTY_LOCK 16
#define TTY_FLAG_NO_WRITE_SPLIT 17
#define TTY_FLAG_HUNG_UP 18
#define TTY_FLAG_HANGING_UP 19
#define TTY_FLAG_LDISC_CHANGING 20
#define TTY_FLAG_LDISC_HALTED 22

/* Input flow-control requests (tty_struct.flow_change). */
#define TTY_FLOW_NO_CHANGE 0
#define TTY_THROTTLE_SAFE 1
#define TTY_UNTHROTTLE_SAFE 2

/* Option bits of a settings change. */
#define TERMIOS_OPT_FLUSH 1
#define TERMIOS_OPT_WAIT 2
#define TERMIOS_OPT_TERMIO 4
#define TERMIOS_OPT_OLD 8

/* Chunk sizes of tty_write. */
#define TTY_WRITE_CHUNK 2048
#define TTY_WRITE_CHUNK_NO_SPLIT 65536

/* Waits of the discipline lock at open and switch: 5 seconds. */
#define TTY_LDISC_LOCK_TIMEOUT (5 * HZ)

struct tty_struct {
	int magic; /* TTY_MAGIC while valid */
	struct kref kref;
	struct device *dev; /* the class device of the line, may be NULL */
	struct tty_driver *driver;
	const struct tty_operations *ops;
	int index;

	struct ld_semaphore ldisc_sem; /* guards ldisc */
	struct tty_ldisc *ldisc;

	struct mutex atomic_write_lock; /* one write's chunks are never interleaved */
	struct mutex legacy_mutex;	/* tty_lock */
	struct mutex throttle_mutex;
	/* Guards termios and termios_locked; driver and discipline set_termios run under it. */
	struct rw_semaphore termios_rwsem;
	struct mutex winsize_mutex;
	spinlock_t ctrl_lock; /* interrupt-safe */
	spinlock_t flow_lock; /* interrupt-safe */
	struct ktermios termios, termios_locked;
	struct termiox *termiox;
	char name[64];
	struct pid *pgrp __guarded_by(ctrl_lock);    /* foreground process group, counted */
	struct pid *session __guarded_by(ctrl_lock); /* the owning session, counted */
	unsigned long flags;			     /* TTY_FLAG_* */
	int count;				     /* opens */
	struct winsize winsize __guarded_by(winsize_mutex);
	unsigned long stopped : 1 __guarded_by(flow_lock),
		flow_stopped : 1 __guarded_by(flow_lock);
	int hw_stopped;
	unsigned long ctrl_status : 8 __guarded_by(ctrl_lock), packet : 1 __guarded_by(ctrl_lock);
	unsigned int receive_room;
	int flow_change;

	struct tty_struct *link; /* the pty peer */
	struct fasync_struct *fasync;
	struct wait_queue_head write_wait;
	struct wait_queue_head read_wait;
	struct work_struct hangup_work; /* do_tty_hangup; reused for release_one_tty */
	void *disc_data;
	void *driver_data;
	spinlock_t files_lock;
	struct list_head tty_files __guarded_by(files_lock);

	int closing;
	unsigned char *write_buf;
	int write_cnt;
	struct work_struct SAK_work;
	struct tty_port *port;
};

/* One open file of a terminal: the file's private data. */
struct tty_file_private {
	struct tty_struct *tty;
	struct file *file;
	struct list_head list; /* in tty->tty_files */
};

/* Settings tests. */
#define _I_FLAG(tty, f) ((tty)->termios.c_iflag & (f))
#define _O_FLAG(tty, f) ((tty)->termios.c_oflag & (f))
#define _C_FLAG(tty, f) ((tty)->termios.c_cflag & (f))
#define _L_FLAG(tty, f) ((tty)->termios.c_lflag & (f))

#define INTR_CHAR(tty) ((tty)->termios.c_cc[VINTR])
#define QUIT_CHAR(tty) ((tty)->termios.c_cc[VQUIT])
#define ERASE_CHAR(tty) ((tty)->termios.c_cc[VERASE])
#define KILL_CHAR(tty) ((tty)->termios.c_cc[VKILL])
#define EOF_CHAR(tty) ((tty)->termios.c_cc[VEOF])
#define TIME_CHAR(tty) ((tty)->termios.c_cc[VTIME])
#define MIN_CHAR(tty) ((tty)->termios.c_cc[VMIN])
#define SWTC_CHAR(tty) ((tty)->termios.c_cc[VSWTC])
#define START_CHAR(tty) ((tty)->termios.c_cc[VSTART])
#define STOP_CHAR(tty) ((tty)->termios.c_cc[VSTOP])
#define SUSP_CHAR(tty) ((tty)->termios.c_cc[VSUSP])
#define EOL_CHAR(tty) ((tty)->termios.c_cc[VEOL])
#define REPRINT_CHAR(tty) ((tty)->termios.c_cc[VREPRINT])
#define DISCARD_CHAR(tty) ((tty)->termios.c_cc[VDISCARD])
#define WERASE_CHAR(tty) ((tty)->termios.c_cc[VWERASE])
#define LNEXT_CHAR(tty) ((tty)->termios.c_cc[VLNEXT])
#define EOL2_CHAR(tty) ((tty)->termios.c_cc[VEOL2])

#define I_IGNBRK(tty) _I_FLAG((tty), IGNBRK)
#define I_BRKINT(tty) _I_FLAG((tty), BRKINT)
#define I_IGNPAR(tty) _I_FLAG((tty), IGNPAR)
#define I_PARMRK(tty) _I_FLAG((tty), PARMRK)
#define I_INPCK(tty) _I_FLAG((tty), INPCK)
#define I_ISTRIP(tty) _I_FLAG((tty), ISTRIP)
#define I_INLCR(tty) _I_FLAG((tty), INLCR)
#define I_IGNCR(tty) _I_FLAG((tty), IGNCR)
#define I_ICRNL(tty) _I_FLAG((tty), ICRNL)
#define I_IUCLC(tty) _I_FLAG((tty), IUCLC)
#define I_IXON(tty) _I_FLAG((tty), IXON)
#define I_IXANY(tty) _I_FLAG((tty), IXANY)
#define I_IXOFF(tty) _I_FLAG((tty), IXOFF)
#define I_IMAXBEL(tty) _I_FLAG((tty), IMAXBEL)
#define I_IUTF8(tty) _I_FLAG((tty), IUTF8)

#define O_OPOST(tty) _O_FLAG((tty), OPOST)
#define O_OLCUC(tty) _O_FLAG((tty), OLCUC)
#define O_ONLCR(tty) _O_FLAG((tty), ONLCR)
#define O_OCRNL(tty) _O_FLAG((tty), OCRNL)
#define O_ONOCR(tty) _O_FLAG((tty), ONOCR)
#define O_ONLRET(tty) _O_FLAG((tty), ONLRET)
#define O_OFILL(tty) _O_FLAG((tty), OFILL)
#define O_OFDEL(tty) _O_FLAG((tty), OFDEL)
#define O_TABDLY(tty) _O_FLAG((tty), TABDLY)

#define C_BAUD(tty) _C_FLAG((tty), CBAUD)
#define C_CSIZE(tty) _C_FLAG((tty), CSIZE)
#define C_CSTOPB(tty) _C_FLAG((tty), CSTOPB)
#define C_CREAD(tty) _C_FLAG((tty), CREAD)
#define C_PARENB(tty) _C_FLAG((tty), PARENB)
#define C_PARODD(tty) _C_FLAG((tty), PARODD)
#define C_HUPCL(tty) _C_FLAG((tty), HUPCL)
#define C_CLOCAL(tty) _C_FLAG((tty), CLOCAL)
#define C_CIBAUD(tty) _C_FLAG((tty), CIBAUD)
#define C_CRTSCTS(tty) _C_FLAG((tty), CRTSCTS)
#define C_CMSPAR(tty) _C_FLAG((tty), CMSPAR)

#define L_ISIG(tty) _L_FLAG((tty), ISIG)
#define L_ICANON(tty) _L_FLAG((tty), ICANON)
#define L_ECHO(tty) _L_FLAG((tty), ECHO)
#define L_ECHOE(tty) _L_FLAG((tty), ECHOE)
#define L_ECHOK(tty) _L_FLAG((tty), ECHOK)
#define L_ECHONL(tty) _L_FLAG((tty), ECHONL)
#define L_NOFLSH(tty) _L_FLAG((tty), NOFLSH)
#define L_TOSTOP(tty) _L_FLAG((tty), TOSTOP)
#define L_ECHOCTL(tty) _L_FLAG((tty), ECHOCTL)
#define L_ECHOPRT(tty) _L_FLAG((tty), ECHOPRT)
#define L_ECHOKE(tty) _L_FLAG((tty), ECHOKE)
#define L_FLUSHO(tty) _L_FLAG((tty), FLUSHO)
#define L_PENDIN(tty) _L_FLAG((tty), PENDIN)
#define L_IEXTEN(tty) _L_FLAG((tty), IEXTEN)
#define L_EXTPROC(tty) _L_FLAG((tty), EXTPROC)

__BEGIN_DECLS

/* Objects, names and numbers. */
const char *tty_name(const struct tty_struct *tty);
const char *tty_driver_name(const struct tty_struct *tty);
dev_t tty_devnum(struct tty_struct *tty);
/* 0 for a valid terminal; otherwise logs and returns 1. */
int tty_paranoia_check(struct tty_struct *tty, struct inode *inode, const char *routine);
/* Fills fops with a copy of the terminal file operations. */
void tty_default_fops(struct file_operations *fops);
void console_sysfs_notify(void);
int tty_init(void);

/* Open and release. */
int tty_open(struct inode *inode, struct file *filp);
int tty_release(struct inode *inode, struct file *filp);
/* Kernel open: the terminal with its tty_lock held, or an error pointer. */
struct tty_struct *tty_kopen(dev_t device);
void tty_kclose(struct tty_struct *tty);
struct tty_struct *tty_init_dev(struct tty_driver *driver, int idx) __requires(tty_mutex);
struct tty_struct *alloc_tty_struct(struct tty_driver *driver, int idx);
int tty_standard_install(struct tty_driver *driver, struct tty_struct *tty);
void tty_init_termios(struct tty_struct *tty);
void tty_save_termios(struct tty_struct *tty);
void tty_release_struct(struct tty_struct *tty, int idx);
void tty_kref_put(struct tty_struct *tty);
void tty_add_file(struct tty_struct *tty, struct file *file);
int tty_alloc_file(struct file *file);
void tty_free_file(struct file *file);
int check_tty_count(struct tty_struct *tty, const char *routine);
/* The terminal of an open terminal file. */
static inline struct tty_struct *file_tty(struct file *file)
{
	return ((struct tty_file_private *)file->private_data)->tty;
}

static inline struct tty_struct *tty_kref_get(struct tty_struct *tty)
{
	if (tty)
		kref_get(&tty->kref);
	return tty;
}

/* The per-terminal lock (each holder also holds a reference). */
void tty_lock(struct tty_struct *tty) __acquire_cap(tty->legacy_mutex);
int tty_lock_interruptible(struct tty_struct *tty) __try_acquire_cap(0, tty->legacy_mutex);
void tty_unlock(struct tty_struct *tty) __release_cap(tty->legacy_mutex);
void tty_lock_slave(struct tty_struct *tty);
void tty_unlock_slave(struct tty_struct *tty);
void tty_set_lock_subclass(struct tty_struct *tty);

/* File operations, hangup and SAK. */
extern const struct file_operations tty_fops;
extern const struct file_operations console_fops;
extern const struct file_operations hung_up_tty_fops;
void tty_wakeup(struct tty_struct *tty);
int tty_put_char(struct tty_struct *tty, unsigned char ch);
void tty_write_message(struct tty_struct *tty, char *msg);
int tty_send_xchar(struct tty_struct *tty, char ch);
void stop_tty(struct tty_struct *tty);
void start_tty(struct tty_struct *tty);
void __stop_tty(struct tty_struct *tty) __requires(tty->flow_lock);
void __start_tty(struct tty_struct *tty) __requires(tty->flow_lock);
int tty_do_resize(struct tty_struct *tty, struct winsize *ws);
void tty_hangup(struct tty_struct *tty);
void tty_vhangup(struct tty_struct *tty);
void tty_vhangup_self(void);
void tty_vhangup_session(struct tty_struct *tty);
int tty_hung_up_p(struct file *filp);
void do_SAK(struct tty_struct *tty);
void __do_SAK(struct tty_struct *tty);
int tty_write_lock(struct tty_struct *tty, int ndelay);
void tty_write_unlock(struct tty_struct *tty);
void do_tty_hangup(struct work_struct *work);
void do_SAK_work(struct work_struct *work);
/* Waits for the terminal's pending hangup and SAK work (and the link's). */
void tty_flush_works(struct tty_struct *tty);

/* Job control and the controlling terminal. */
struct pid *tty_get_pgrp(struct tty_struct *tty);
struct tty_struct *get_current_tty(void);
int tty_check_change(struct tty_struct *tty);
int __tty_check_change(struct tty_struct *tty, int sig);
void tty_open_proc_set_tty(struct file *filp, struct tty_struct *tty);
void proc_clear_tty(struct task_struct *p);
void session_clear_tty(struct pid *session);
int tty_signal_session_leader(struct tty_struct *tty, int exit_session);
void disassociate_ctty(int priv);
void no_tty(void);
int tty_jobctrl_ioctl(struct tty_struct *tty, struct tty_struct *real_tty, struct file *file,
		      unsigned int cmd, unsigned long arg);

/* Settings, flow and speeds. */
int tty_chars_in_buffer(struct tty_struct *tty);
int tty_write_room(struct tty_struct *tty);
void tty_driver_flush_buffer(struct tty_struct *tty);
void tty_throttle(struct tty_struct *tty);
void tty_unthrottle(struct tty_struct *tty);
int tty_throttle_safe(struct tty_struct *tty);
int tty_unthrottle_safe(struct tty_struct *tty);
void tty_wait_until_sent(struct tty_struct *tty, long timeout);
void tty_termios_copy_hw(struct ktermios *new_termios, const struct ktermios *old);
int tty_termios_hw_change(const struct ktermios *a, const struct ktermios *b);
int tty_set_termios(struct tty_struct *tty, struct ktermios *kt);
int tty_perform_flush(struct tty_struct *tty, unsigned long arg);
int __tty_perform_flush(struct tty_struct *tty, unsigned long arg);
int tty_mode_ioctl(struct tty_struct *tty, struct file *file, unsigned int cmd,
		   unsigned long arg);
int n_tty_ioctl_helper(struct tty_struct *tty, struct file *file, unsigned int cmd,
		       unsigned long arg);
speed_t tty_termios_baud_rate(const struct ktermios *termios);
speed_t tty_termios_input_baud_rate(const struct ktermios *termios);
void tty_termios_encode_baud_rate(struct ktermios *termios, speed_t ibaud, speed_t obaud);
void tty_encode_baud_rate(struct tty_struct *tty, speed_t ibaud, speed_t obaud);
static inline speed_t tty_get_baud_rate(struct tty_struct *tty)
{
	return tty_termios_baud_rate(&tty->termios);
}

/* Pseudo-terminals. */
int ptm_open_peer(struct file *master, struct tty_struct *tty, int flags);

/* The virtual terminals' set-up, given the console file operations. */
void vty_init(const struct file_operations *console_fops);
/* The virtual-terminal driver (4:0 resolves to its foreground line). */
extern struct tty_driver *console_driver;
extern int fg_console;

__END_DECLS

#endif /* _NORVA_TTY_H */
