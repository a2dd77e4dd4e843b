// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side fixture of the terminal tests: one terminal of a recording
 * driver (settable write_room), with a recording line discipline and its
 * port, and tasks in sessions and process groups. It also stands in for
 * what the code under test calls outside it, each done simply: discipline
 * references are the terminal's discipline pointer; the work queue runs
 * work at once (or holds it when a test asks); signals sent are recorded;
 * timed sleeps are recorded and return at once; pids are static records
 * found by number.
 */
#include <norva/bitops.h>
#include <norva/capability.h>
#include <norva/sprintf.h>
#include <norva/errno.h>
#include <norva/fdtable.h>
#include <norva/mm.h>
#include <norva/preempt.h>
#include <norva/rwlock.h>
#include <norva/err.h>
#include <norva/fs.h>
#include <norva/kdev_t.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/serdev.h>
#include <norva/signal.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/tty.h>
#include <norva/tty_audit.h>
#include <norva/tty_flip.h>
#include <norva/workqueue.h>

#include "tty_view.h"

extern "C" {

static struct tv_record rec;
struct tv_record *tv_rec(void) { return &rec; }

/* Terminal input is not audited here. */
void tty_audit_tiocsti(struct tty_struct *tty, char ch) {}

/* ---------------------------------------------------------------------- */
/* The work queue: synchronous, or held until released. */

struct workqueue_struct {
	int unused;
};
static struct workqueue_struct sync_queue;
struct workqueue_struct *system_wq = &sync_queue;
struct workqueue_struct *system_unbound_wq = &sync_queue;

#define TV_MAX_WORK 8
static struct work_struct *held[TV_MAX_WORK];
static int nheld, holding;

static void run_work(struct work_struct *work)
{
	atomic_set(&work->data, 0);
	work->func(work);
}

bool queue_work(struct workqueue_struct *wq, struct work_struct *work)
{
	if (atomic_read(&work->data) & 1)
		return false;
	atomic_set(&work->data, 1);
	if (holding) {
		held[nheld++] = work;
		return true;
	}
	run_work(work);
	return true;
}

static bool unhold(struct work_struct *work)
{
	for (int i = 0; i < nheld; i++) {
		if (held[i] == work) {
			memmove(&held[i], &held[i + 1], (nheld - i - 1) * sizeof(held[0]));
			nheld--;
			return true;
		}
	}
	return false;
}

bool cancel_work_sync(struct work_struct *work)
{
	bool was = unhold(work);

	atomic_set(&work->data, 0);
	return was;
}

bool flush_work(struct work_struct *work)
{
	if (!unhold(work))
		return false;
	run_work(work);
	return true;
}

void tv_hold_work(int on)
{
	holding = on;
	if (!on) {
		while (nheld) {
			struct work_struct *w = held[0];

			unhold(w);
			run_work(w);
		}
	}
}

int tv_work_pending(void) { return nheld; }

/* ---------------------------------------------------------------------- */
/* What the locks, the clock and the VFS need around the code under test. */

DEFINE_RWLOCK(tasklist_lock);
volatile unsigned long jiffies;
struct pid_namespace init_pid_ns;

void __local_bh_enable_ip(unsigned long ip, unsigned int cnt) { __preempt_count_sub((int)cnt); }

/*
 * One task only: a mutex never has a waiter to wake, and a woken wait-queue
 * entry is the running task's own.
 */
int wake_up_process(struct task_struct *p) { BUG(); }
int try_to_wake_up(struct task_struct *p, unsigned int state, int wake_flags) { return 1; }

unsigned int jiffies_to_msecs(const unsigned long j) { return (unsigned int)(j * (1000 / HZ)); }

unsigned long get_zeroed_page(gfp_t gfp_mask)
{
	return (unsigned long)kzalloc(PAGE_SIZE, gfp_mask);
}
void free_pages(unsigned long addr, unsigned int order) { kfree((void *)addr); }

loff_t no_llseek(struct file *file, loff_t offset, int whence) { return -ESPIPE; }

/* The fixture's tasks have no descriptor tables. */
int iterate_fd(struct files_struct *files, unsigned int start,
	       int (*f)(const void *arg, struct file *file, unsigned int fd), const void *arg)
{
	return 0;
}

/* ---------------------------------------------------------------------- */
/* Tasks, pids and signals. */

#define TV_TASKS 6
#define TV_PIDS 32

struct tv_task {
	struct thread_info ti; /* where the task's stack would begin */
	struct task_struct task;
	struct signal_struct signal;
	struct sighand_struct sighand;
};
static struct tv_task tasks[TV_TASKS];
static struct task_struct *cur = &init_task;
static struct pid pids[TV_PIDS];
static int npids;

struct task_struct *get_current(void) { return cur; }

static struct pid *pid_get_or_make(int nr)
{
	for (int i = 0; i < npids; i++)
		if (pids[i].numbers[0].nr == nr)
			return &pids[i];
	struct pid *p = &pids[npids++];
	memset(p, 0, sizeof(*p));
	atomic_set(&p->count, 1);
	p->numbers[0].nr = nr;
	p->numbers[0].ns = &init_pid_ns;
	return p;
}

struct pid *find_vpid(int nr)
{
	for (int i = 0; i < npids; i++)
		if (pids[i].numbers[0].nr == nr && (!hlist_empty(&pids[i].tasks[PIDTYPE_PID]) ||
						    !hlist_empty(&pids[i].tasks[PIDTYPE_PGID])))
			return &pids[i];
	return NULL;
}

int pid_vnr(struct pid *pid) { return pid ? pid->numbers[0].nr : 0; }

void put_pid(struct pid *pid)
{
	if (pid)
		atomic_dec(&pid->count);
}

struct task_struct *pid_task(struct pid *pid, enum pid_type type)
{
	if (!pid || hlist_empty(&pid->tasks[type]))
		return NULL;
	return (struct task_struct *)((char *)(pid->tasks[type].first - (int)type) -
				      offsetof(struct task_struct, pid_links));
}

static void sig_record(int kind, int target, int sig)
{
	if (rec.nsigs < TV_MAX_CALLS) {
		rec.sig_kind[rec.nsigs] = kind;
		rec.sig_target[rec.nsigs] = target;
		rec.sig_no[rec.nsigs] = sig;
		rec.nsigs++;
	}
}

int kill_pgrp(struct pid *pgrp, int sig, int priv)
{
	sig_record(1, pid_vnr(pgrp), sig);
	return 0;
}

int __group_send_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *p)
{
	sig_record(2, pid_vnr(p->thread_pid), sig);
	return 0;
}

int send_sig(int sig, struct task_struct *t, int priv)
{
	sig_record(3, pid_vnr(t->thread_pid), sig);
	return 0;
}

void force_sig(int sig, struct task_struct *t) { sig_record(4, pid_vnr(t->thread_pid), sig); }

int is_current_pgrp_orphaned(void) { return rec.orphaned; }

bool capable(int cap) { return cap == CAP_SYS_ADMIN && rec.cap_sys_admin; }

static void task_detach(struct task_struct *t)
{
	for (int type = 0; type < PIDTYPE_MAX; type++)
		if (!hlist_unhashed(&t->pid_links[type]))
			hlist_del_init(&t->pid_links[type]);
}

void tv_task(int idx, int pid, int pgid, int sid, int leader)
{
	struct tv_task *t = &tasks[idx];

	task_detach(&t->task);
	memset(t, 0, sizeof(*t));
	t->task.stack = &t->ti;
	t->task.signal = &t->signal;
	t->task.sighand = &t->sighand;
	spin_lock_init(&t->sighand.siglock);
	t->task.thread_pid = pid_get_or_make(pid);
	t->signal.pids[PIDTYPE_TGID] = t->task.thread_pid;
	t->signal.pids[PIDTYPE_PGID] = pid_get_or_make(pgid);
	t->signal.pids[PIDTYPE_SID] = pid_get_or_make(sid);
	t->signal.leader = leader;
	snprintf(t->task.comm, sizeof(t->task.comm), "task%d", idx);
	hlist_add_head(&t->task.pid_links[PIDTYPE_PID], &t->task.thread_pid->tasks[PIDTYPE_PID]);
	for (int type = PIDTYPE_PGID; type <= PIDTYPE_SID; type++)
		hlist_add_head(&t->task.pid_links[type], &t->signal.pids[type]->tasks[type]);
}

void tv_current(int idx) { cur = &tasks[idx].task; }

void tv_ignore(int idx, int sig, int how)
{
	struct task_struct *t = &tasks[idx].task;

	if (how == 1)
		t->sighand->action[sig - 1].sa.sa_handler = SIG_IGN;
	else
		t->blocked.sig[(sig - 1) / 32] |= 1UL << ((sig - 1) % 32);
}

/* ---------------------------------------------------------------------- */
/* Sleeps, drains, time and the modem-line rate. */

long schedule_timeout_interruptible(long timeout)
{
	rec.sleep_ticks = timeout;
	return 0;
}

unsigned long msleep_interruptible(unsigned int msecs)
{
	rec.msleep_ms = msecs;
	return 0;
}

int _cond_resched(void) { return 0; }

/*
 * A sleep is where another task would act: the test names what happens
 * meanwhile. A sleep with nothing to wait for would never end.
 */
static int on_schedule;
void tv_on_schedule(int what) { on_schedule = what; }

static void tv_hangup_now(void);

void schedule(void)
{
	int what = on_schedule;

	rec.schedules++;
	on_schedule = 0;
	switch (what) {
	case TV_SCHED_CARRIER: rec.carrier = 1; break;
	case TV_SCHED_HANGUP: tv_hangup_now(); break;
	case TV_SCHED_SIGNAL: set_tsk_thread_flag(current, TIF_SIGPENDING); break;
	default: BUG();
	}
}

time64_t ktime_get_real_seconds(void) { return 1000; }

void tty_wait_until_sent(struct tty_struct *tty, long timeout) { rec.wait_until_sent = timeout; }

void tty_driver_flush_buffer(struct tty_struct *tty)
{
	if (tty->ops->flush_buffer)
		tty->ops->flush_buffer(tty);
}

speed_t tty_termios_baud_rate(const struct ktermios *termios)
{
	static const struct {
		unsigned int code;
		speed_t rate;
	} rates[] = { { B0, 0 }, { B1200, 1200 }, { B9600, 9600 }, { B38400, 38400 } };

	for (auto &r : rates)
		if ((termios->c_cflag & CBAUD) == r.code)
			return r.rate;
	return 0;
}

/* ---------------------------------------------------------------------- */
/* The recording driver. */

static int rd_write(struct tty_struct *tty, const unsigned char *buf, int count)
{
	int n = rec.write_room < 0 ? count : min(count, rec.write_room);

	if (rec.write_room >= 0)
		rec.write_room -= n;
	rec.drv_write_calls++;
	rec.drv_write_bytes += n;
	return n;
}

static int rd_write_room(struct tty_struct *tty)
{
	return rec.write_room < 0 ? 4096 : rec.write_room;
}
static struct tty_port *port;

/* As a port-based driver's: the port is hung up with the terminal. */
static void rd_hangup(struct tty_struct *tty)
{
	rec.drv_hangups++;
	tty_port_hangup(port);
}
static void rd_close(struct tty_struct *tty, struct file *filp) { rec.drv_closes++; }
static void rd_flush_buffer(struct tty_struct *tty) { rec.drv_flush_buffer++; }

static int rd_break_ctl(struct tty_struct *tty, int state)
{
	if (rec.nbreaks < TV_MAX_CALLS)
		rec.breaks[rec.nbreaks++] = state;
	return 0;
}

static int rd_tiocmget(struct tty_struct *tty) { return TIOCM_DTR | TIOCM_CAR; }

static int rd_tiocmset(struct tty_struct *tty, unsigned int set, unsigned int clear)
{
	rec.mset_set = set;
	rec.mset_clear = clear;
	rec.mset_calls++;
	return 0;
}

static int rd_ioctl(struct tty_struct *tty, unsigned int cmd, unsigned long arg)
{
	rec.drv_ioctl_calls++;
	return -ENOIOCTLCMD;
}

static const struct tty_operations rd_ops = {
	.close = rd_close,
	.write = rd_write,
	.write_room = rd_write_room,
	.ioctl = rd_ioctl,
	.hangup = rd_hangup,
	.break_ctl = rd_break_ctl,
	.flush_buffer = rd_flush_buffer,
	.tiocmget = rd_tiocmget,
	.tiocmset = rd_tiocmset,
};
static struct tty_operations rd_ops_now;

/* ---------------------------------------------------------------------- */
/* The recording discipline. */

static void rx_store(const unsigned char *cp, const char *fp, int count)
{
	rec.rx_calls++;
	rec.rx_flags_absent = fp == NULL;
	for (int i = 0; i < count && rec.rx_len < TV_RX_MAX; i++, rec.rx_len++) {
		rec.rx[rec.rx_len] = cp[i];
		rec.rx_flags[rec.rx_len] = fp ? (unsigned char)fp[i] : TTY_CHAR_NORMAL;
	}
}

static int rl_receive_buf2(struct tty_struct *tty, const unsigned char *cp, const char *fp,
			   int count)
{
	int n = rec.ld_take < 0 ? count : min(count, rec.ld_take);

	if (rec.ld_take >= 0)
		rec.ld_take -= n;
	rx_store(cp, fp, n);
	return n;
}

/* As a real discipline's, the room shrinks by what it was given. */
static void rl_receive_buf(struct tty_struct *tty, const unsigned char *cp, const char *fp,
			   int count)
{
	tty->receive_room -= (unsigned int)count;
	rx_store(cp, fp, count);
}

static ssize_t rl_read(struct tty_struct *tty, struct file *file, unsigned char __user *buf,
		       size_t nr)
{
	return rec.ld_read_ret;
}

static ssize_t rl_write(struct tty_struct *tty, struct file *file, const unsigned char *buf,
			size_t nr)
{
	if (rec.ld_writes < TV_MAX_CALLS)
		rec.ld_write_sizes[rec.ld_writes] = (int)nr;
	rec.ld_writes++;
	return tty->ops->write(tty, buf, (int)nr);
}

static void rl_flush_buffer(struct tty_struct *tty) { rec.ld_flushes++; }

static int rl_ioctl(struct tty_struct *tty, struct file *file, unsigned int cmd, unsigned long arg)
{
	return rec.ld_ioctl_ret;
}

static __poll_t rl_poll(struct tty_struct *tty, struct file *file, struct poll_table_struct *wait)
{
	return 0x41;
}

static struct tty_ldisc_ops rl_ops_base = {
	.magic = TTY_LDISC_MAGIC,
	.name = "rec",
	.num = 0,
	.flush_buffer = rl_flush_buffer,
	.read = rl_read,
	.write = rl_write,
	.ioctl = rl_ioctl,
	.poll = rl_poll,
	.receive_buf = rl_receive_buf,
	.receive_buf2 = rl_receive_buf2,
};
static struct tty_ldisc_ops rl_ops;

/* ---------------------------------------------------------------------- */
/* The terminal, its driver and port. */

static struct tty_driver driver;
static struct tty_port *ports[1];
static struct tty_struct *ttys[1];
static struct tty_struct tty_obj;
static struct tty_ldisc ld;
/* The terminal node: only its times are used. */
static char inode_mem[sizeof(struct inode)] __aligned(8);
static struct inode *const tv_inode = (struct inode *)inode_mem;

static struct tty_struct *const tty = &tty_obj;

/* The terminal-core calls the code under test makes, done simply. */
struct tty_ldisc *tty_ldisc_ref_wait(struct tty_struct *t) { return t->ldisc; }
struct tty_ldisc *tty_ldisc_ref(struct tty_struct *t) { return t->ldisc; }
void tty_ldisc_deref(struct tty_ldisc *l) {}

void tty_ldisc_flush(struct tty_struct *t) { tty_buffer_flush(t, t->ldisc); }

void tty_ldisc_hangup(struct tty_struct *t, bool reinit)
{
	rec.ld_hangups++;
	rec.ld_hangup_reinit = reinit;
}

int tty_set_ldisc(struct tty_struct *t, int disc) { return -EINVAL; }

int tty_paranoia_check(struct tty_struct *t, struct inode *i, const char *routine)
{
	return t == NULL || t->magic != TTY_MAGIC;
}

int check_tty_count(struct tty_struct *t, const char *routine) { return 0; }
const char *tty_name(const struct tty_struct *t) { return t ? t->name : "NULL tty"; }
const char *tty_driver_name(const struct tty_struct *t)
{
	return t && t->driver ? t->driver->name : "";
}

dev_t tty_devnum(struct tty_struct *t)
{
	return MKDEV(t->driver->major, t->driver->minor_start) + t->index;
}

static void tty_obj_release(struct kref *kref) {}
void tty_kref_put(struct tty_struct *t)
{
	if (t)
		kref_put(&t->kref, tty_obj_release);
}

void tty_lock(struct tty_struct *t) __no_thread_safety_analysis { mutex_lock(&t->legacy_mutex); }
void tty_unlock(struct tty_struct *t) __no_thread_safety_analysis
{
	mutex_unlock(&t->legacy_mutex);
}

int tty_open(struct inode *i, struct file *filp) { return -ENODEV; }
int tty_release(struct inode *i, struct file *filp) { return 0; }

int tty_standard_install(struct tty_driver *drv, struct tty_struct *t)
{
	drv->ttys[t->index] = t;
	return 0;
}

struct device *tty_register_device_attr(struct tty_driver *drv, unsigned index,
					struct device *device, void *drvdata,
					const struct attribute_group **attr_grp)
{
	rec.tty_devices_registered++;
	return (struct device *)inode_mem; /* any non-error pointer */
}

void tty_unregister_device(struct tty_driver *drv, unsigned index)
{
	rec.tty_devices_unregistered++;
}

static int serdev_marker;

struct device *serdev_tty_port_register(struct tty_port *p, struct device *parent,
					struct tty_driver *drv, int idx)
{
	if (!rec.serdev_takes)
		return (struct device *)ERR_PTR(-ENODEV);
	return (struct device *)&serdev_marker;
}

int serdev_tty_port_unregister(struct tty_port *p) { return rec.serdev_takes ? 0 : -ENODEV; }

int ptm_open_peer(struct file *master, struct tty_struct *t, int flags) { return -EIO; }

int fasync_helper(int fd, struct file *filp, int on, struct fasync_struct **fapp) { return 0; }
int __f_setown(struct file *filp, struct pid *pid, int type, int force) { return 0; }

/* Port hooks. */
static int tp_activate(struct tty_port *p, struct tty_struct *t)
{
	rec.activates++;
	return rec.activate_ret;
}

static void tp_shutdown(struct tty_port *p) { rec.shutdowns++; }

static void tp_dtr_rts(struct tty_port *p, int on)
{
	if (on)
		rec.dtr_raises++;
	else
		rec.dtr_drops++;
}

static int tp_carrier_raised(struct tty_port *p) { return rec.carrier; }
static void tp_destruct(struct tty_port *p)
{
	rec.destructs++;
	kfree(p);
}

static const struct tty_port_operations tp_ops = {
	.carrier_raised = tp_carrier_raised,
	.dtr_rts = tp_dtr_rts,
	.shutdown = tp_shutdown,
	.activate = tp_activate,
	.destruct = tp_destruct,
};

/* The test client of the flip buffers: the discipline's receive_buf2 rules, straight from the port. */
static int tc_receive_buf(struct tty_port *p, const unsigned char *cp, const char *fp, size_t count)
{
	return rl_receive_buf2(tty, cp, fp, (int)count);
}

static void tc_write_wakeup(struct tty_port *p) {}

static const struct tty_port_client_operations test_client = {
	.receive_buf = tc_receive_buf,
	.write_wakeup = tc_write_wakeup,
};

#define TV_FILES 8
static struct file files[TV_FILES];
static struct tty_file_private privs[TV_FILES];
static int nfiles;

static void tv_free_port(void)
{
	if (port) {
		tty_port_destroy(port);
		kfree(port);
		port = NULL;
	}
}

void tv_reset(void)
{
	tv_hold_work(0);
	tv_free_port();
	kfree(tty->write_buf);
	for (int i = 0; i < TV_TASKS; i++)
		task_detach(&tasks[i].task);
	memset(tasks, 0, sizeof(tasks));
	memset(pids, 0, sizeof(pids));
	npids = 0;
	cur = &init_task;
	memset(&rec, 0, sizeof(rec));
	on_schedule = 0;
	rec.write_room = -1;
	rec.ld_take = -1;
	rec.ld_receive_buf2 = 1;
	rec.ld_ioctl_ret = -ENOIOCTLCMD;
	rec.ld_has_ioctl = 1;
	rec.ld_present = 1;
	rec.has_tiocm = 1;
	rec.has_write_room = 1;
	rec.wait_until_sent = -1;
	rec.carrier = 1;

	rd_ops_now = rd_ops;
	rl_ops = rl_ops_base;

	memset(&driver, 0, sizeof(driver));
	driver.magic = TTY_DRIVER_MAGIC;
	driver.name = "ttyT";
	driver.major = 136;
	driver.minor_start = 0x120;
	driver.num = 1;
	driver.type = TTY_DRV_TYPE_SERIAL;
	driver.subtype = SERIAL_SUBTYPE_NORMAL;
	driver.ops = &rd_ops_now;
	driver.ports = ports;
	driver.ttys = ttys;
	ports[0] = NULL;
	ttys[0] = NULL;

	port = (struct tty_port *)kzalloc(sizeof(*port), GFP_KERNEL);
	tty_port_init(port);
	port->ops = &tp_ops;

	memset(tty, 0, sizeof(*tty));
	tty->magic = TTY_MAGIC;
	kref_init(&tty->kref);
	tty->driver = &driver;
	tty->ops = &rd_ops_now;
	tty->index = 3;
	strcpy(tty->name, "ttyT3");
	mutex_init(&tty->atomic_write_lock);
	mutex_init(&tty->legacy_mutex);
	mutex_init(&tty->throttle_mutex);
	mutex_init(&tty->winsize_mutex);
	init_rwsem(&tty->termios_rwsem);
	spin_lock_init(&tty->ctrl_lock);
	spin_lock_init(&tty->flow_lock);
	spin_lock_init(&tty->files_lock);
	INIT_LIST_HEAD(&tty->tty_files);
	init_waitqueue_head(&tty->write_wait);
	init_waitqueue_head(&tty->read_wait);
	INIT_WORK(&tty->hangup_work, do_tty_hangup);
	INIT_WORK(&tty->SAK_work, do_SAK_work);
	tty->termios.c_cflag = B9600 | CS8 | CREAD | HUPCL;
	tty->receive_room = 4096;
	tty->count = 1;
	ld.ops = &rl_ops;
	ld.tty = tty;
	tty->ldisc = &ld;
	tty->port = port;
	port->itty = tty;

	memset(files, 0, sizeof(files));
	memset(privs, 0, sizeof(privs));
	nfiles = 0;
	memset(inode_mem, 0, sizeof(inode_mem));
}

void tv_set_cflag(unsigned int cflag) { tty->termios.c_cflag = cflag; }
int tv_tty_flag(int bit) { return test_bit(bit, &tty->flags); }

void tv_set_tty_flag(int bit, int on)
{
	if (on)
		set_bit(bit, &tty->flags);
	else
		clear_bit(bit, &tty->flags);
}

int tv_tty_refs(void) { return (int)refcount_read(&tty->kref.refcount); }

void tv_set_pty(int subtype)
{
	driver.type = subtype ? TTY_DRV_TYPE_PTY : TTY_DRV_TYPE_SERIAL;
	driver.subtype = subtype ? subtype : SERIAL_SUBTYPE_NORMAL;
}

static void apply_switches(void)
{
	rl_ops.receive_buf2 = rec.ld_receive_buf2 ? rl_receive_buf2 : NULL;
	rl_ops.ioctl = rec.ld_has_ioctl ? rl_ioctl : NULL;
	rd_ops_now.tiocmget = rec.has_tiocm ? rd_tiocmget : NULL;
	rd_ops_now.tiocmset = rec.has_tiocm ? rd_tiocmset : NULL;
	rd_ops_now.write_room = rec.has_write_room ? rd_write_room : NULL;
	tty->ldisc = rec.ld_present ? &ld : NULL;
}

/* ---------------------------------------------------------------------- */
/* Flip buffers. */

int tv_insert(const unsigned char *chars, unsigned int n, char flag)
{
	apply_switches();
	return tty_insert_flip_string_fixed_flag(port, chars, flag, n);
}

int tv_insert_flags(const unsigned char *chars, const char *flags, unsigned int n)
{
	return tty_insert_flip_string_flags(port, chars, flags, n);
}

int tv_insert_char(unsigned char ch, char flag) { return tty_insert_flip_char(port, ch, flag); }

void tv_push(void)
{
	apply_switches();
	tty_flip_buffer_push(port);
}

int tv_chunks(struct tv_chunk *out, int max)
{
	int n = 0;

	for (struct tty_buffer *b = port->buf.head; b && n < max; b = b->next, n++)
		out[n] = (struct tv_chunk){ b->size, b->used, b->commit, b->read, b->flags };
	return n;
}

const unsigned char *tv_chunk_data(int index)
{
	struct tty_buffer *b = port->buf.head;

	while (index-- && b)
		b = b->next;
	return b ? char_buf_ptr(b, 0) : NULL;
}

int tv_set_limit(int limit) { return tty_buffer_set_limit(port, limit); }
int tv_mem_used(void) { return atomic_read(&port->buf.mem_used); }
void tv_flush(void) { tty_buffer_flush(tty, &ld); }
void tv_lock_exclusive(void) { tty_buffer_lock_exclusive(port); }
void tv_unlock_exclusive(void) { tty_buffer_unlock_exclusive(port); }
void tv_test_client(int on) { port->client_ops = on ? &test_client : &tty_port_default_client_ops; }

int tv_receive_room(unsigned int room)
{
	tty->receive_room = room;
	return 0;
}

/* ---------------------------------------------------------------------- */
/* Ports. */

void tv_port_setup(int console, int drain_delay, unsigned int closing_wait)
{
	port->console = console;
	port->drain_delay = drain_delay;
	port->closing_wait = closing_wait;
	set_bit(PORT_IFLAG_INITIALIZED, &port->iflags);
}

void tv_port_set_counts(int tty_count, int port_count) __no_thread_safety_analysis /* single task */
{
	tty->count = tty_count;
	port->count = port_count;
}

int tv_port_count(void) __no_thread_safety_analysis /* single task */ { return port->count; }
int tv_port_iflag(int bit) { return test_bit(bit, &port->iflags); }

void tv_port_set_iflag(int bit, int on)
{
	if (on)
		set_bit(bit, &port->iflags);
	else
		clear_bit(bit, &port->iflags);
}

int tv_port_close_start(void) { return tty_port_close_start(port, tty, &files[0]); }
void tv_port_close(void) { tty_port_close(port, tty, &files[0]); }

int tv_port_open(void *file)
{
	tty_lock(tty);
	int ret = tty_port_open(port, tty, (struct file *)file);
	tty_unlock(tty);
	return ret;
}

void tv_port_hangup(void) { tty_port_hangup(port); }
void tv_port_set_flags(unsigned long flags) { port->flags = flags; }

int tv_port_has_tty(void)
{
	struct tty_struct *t = tty_port_tty_get(port);

	tty_kref_put(t);
	return t != NULL;
}

int tv_port_put_last(int with_itty)
{
	int before = rec.destructs;

	if (!with_itty)
		port->itty = NULL;
	tty_port_put(port);
	if (rec.destructs != before) {
		port = NULL;
		return 1;
	}
	return 0;
}

int tv_port_register(void)
{
	struct device *dev = tty_port_register_device_serdev(port, &driver, 0, NULL);

	if (IS_ERR(dev))
		return (int)PTR_ERR(dev);
	if (driver.ports[0] != port)
		return -EINVAL;
	return dev != (struct device *)&serdev_marker;
}

void tv_port_unregister(void) { tty_port_unregister_device(port, &driver, 0); }

/* ---------------------------------------------------------------------- */
/* Files. */

void *tv_file(int kind)
{
	struct file *f = &files[nfiles];
	struct tty_file_private *priv = &privs[nfiles];

	nfiles++;
	f->f_op = kind == 1 ? &console_fops : &tty_fops;
	f->f_mode = kind == 2 ? FM_WRITE : FM_READ | FM_WRITE;
	f->f_flags = kind == 3 ? O_NONBLOCK : 0;
	f->f_inode = tv_inode;
	spin_lock_init(&f->f_lock);
	atomic_set(&f->f_count, 1);
	f->private_data = priv;
	priv->tty = tty;
	priv->file = f;
	spin_lock(&tty->files_lock);
	list_add(&priv->list, &tty->tty_files);
	spin_unlock(&tty->files_lock);
	return f;
}

void fput(struct file *file) { atomic_dec(&file->f_count); }

ssize_t vfs_write(struct file *file, const char __user *buf, size_t count, loff_t *pos)
{
	return file->f_op->write(file, buf, count, pos);
}

long tv_write(void *file, const void *buf, unsigned int n)
{
	struct file *f = (struct file *)file;

	apply_switches();
	return f->f_op->write(f, (const char __user *)buf, n, &f->f_pos);
}

long tv_read(void *file, void *buf, unsigned int n)
{
	struct file *f = (struct file *)file;

	apply_switches();
	return f->f_op->read(f, (char __user *)buf, n, &f->f_pos);
}

unsigned int tv_poll(void *file)
{
	struct file *f = (struct file *)file;

	apply_switches();
	return f->f_op->poll(f, NULL);
}

long tv_ioctl(void *file, unsigned int cmd, unsigned long arg)
{
	struct file *f = (struct file *)file;

	apply_switches();
	return f->f_op->unlocked_ioctl(f, cmd, arg);
}

int tv_fasync(void *file, int on)
{
	struct file *f = (struct file *)file;

	return f->f_op->fasync(3, f, on);
}

int tv_file_hung_up(void *file) { return tty_hung_up_p((struct file *)file); }
int tv_write_cnt(void) { return tty->write_cnt; }

static void tv_hangup_now(void) { tty_vhangup(tty); }

void tv_hangup(int exit_session)
{
	apply_switches();
	if (exit_session)
		tty_vhangup_session(tty);
	else
		tty_vhangup(tty);
}

void tv_sak(void)
{
	apply_switches();
	do_SAK(tty);
}

void tv_lock_writes(int on)
	__no_thread_safety_analysis /* held across calls as another writer would */
{
	if (on)
		mutex_lock(&tty->atomic_write_lock);
	else
		mutex_unlock(&tty->atomic_write_lock);
}

void tv_set_winsize(unsigned short rows,
		    unsigned short cols) __no_thread_safety_analysis /* single task */
{
	tty->winsize.ws_row = rows;
	tty->winsize.ws_col = cols;
}

/* ---------------------------------------------------------------------- */
/* Job control. */

int tv_task_has_tty(int idx) { return tasks[idx].signal.tty == tty; }

void tv_task_set_tty(int idx) { tasks[idx].signal.tty = tty_kref_get(tty); }

int tv_tty_session(void) __no_thread_safety_analysis /* single task */
{
	return pid_vnr(tty->session);
}
int tv_tty_pgrp(void) __no_thread_safety_analysis /* single task */ { return pid_vnr(tty->pgrp); }

void tv_tty_set_owner(int sid, int pgid) __no_thread_safety_analysis /* single task */
{
	tty->session = sid ? get_pid(pid_get_or_make(sid)) : NULL;
	tty->pgrp = pgid ? get_pid(pid_get_or_make(pgid)) : NULL;
}

int tv_check_change(int sig) { return __tty_check_change(tty, sig); }
void tv_open_set_tty(void *file) { tty_open_proc_set_tty((struct file *)file, tty); }
void tv_disassociate(int on_exit)
{
	apply_switches();
	disassociate_ctty(on_exit);
}
int tv_signal_session_leader(int exit_session)
{
	return tty_signal_session_leader(tty, exit_session);
}

} /* extern "C" */
