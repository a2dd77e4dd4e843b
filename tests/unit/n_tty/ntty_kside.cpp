// Kernel-side fixture of the discipline tests: one terminal on a recording
// driver whose write room the test sets, with the disciplines attached
// through their operation tables, and the neighbours they call (job
// control, flow start and stop, the flip-buffer worker, signals,
// asynchronous notification) as small recording doubles. A reader or
// writer that sleeps runs the next step of a script instead: input
// arrives, room appears, or the timeout expires; with no step left a
// signal is pending.
#include <norva/bitops.h>
#include <norva/bug.h>
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/jiffies.h>
#include <norva/pid.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <norva/tty.h>
#include <norva/tty_audit.h>
#include <norva/tty_flip.h>
#include <norva/tty_ldisc.h>
#include <norva/vmalloc.h>
#include <norva/wait.h>

#include "../../../drivers/tty/n_tty_internal.h"

static_assert(sizeof(struct ktermios) == 44 && offsetof(struct ktermios, c_line) == 16 &&
	      offsetof(struct ktermios, c_cc) == 17 && offsetof(struct ktermios, c_ispeed) == 36);

/* The current task: the only one, never scheduled away, so nothing waits for a lock. */
union thread_union init_thread_union;
static struct task_struct task;

extern "C" struct task_struct *get_current(void)
{
	task.stack = &init_thread_union.thread_info;
	init_thread_union.thread_info.task = &task;
	return &task;
}

extern "C" {
int try_to_wake_up(struct task_struct *p, unsigned int state, int wake_flags) { return 1; }
int wake_up_process(struct task_struct *p) { return 1; }
int _cond_resched(void) { return 0; }
void schedule(void) { BUG(); }
}

/* A recording driver: everything written is kept; room < 0 means unlimited. */
static struct {
	struct tty_driver driver;
	struct tty_operations ops;
	struct tty_struct tty;
	struct tty_port port;
	struct tty_ldisc ldisc;
	struct file file;
	struct file_operations fops;
	unsigned char out[65536];
	int out_len;
	int room;
	bool refuse_clocal;
	int hung_up;
	int check_change;
	int signals[8], nsignals;
	int fasync_bands[8], nbands;
	int kicks, audit_pushes, starts, stops, unthrottles, throttles, flush_chars, flushes;
	unsigned char xchar;
	bool has_pgrp;
	long timeouts[16];
	int nsleeps;
	/* queued input a discipline did not take, as the flip buffers keep it */
	unsigned char pending[8192];
	int npending;
} f;

static struct tty_ldisc_ops *ldiscs[NR_LDISCS];
/* The other half of a pseudo-terminal pair, for packet mode. */
static struct tty_struct peer;
static struct pid fg_pgrp;
static bool privileged;

extern "C" bool capable(int cap) { return privileged; }

static int fake_write(struct tty_struct *tty, const unsigned char *buf, int count)
{
	if (f.room >= 0 && count > f.room)
		count = f.room;
	if (count > (int)sizeof(f.out) - f.out_len)
		count = sizeof(f.out) - f.out_len;
	memcpy(f.out + f.out_len, buf, count);
	f.out_len += count;
	if (f.room >= 0)
		f.room -= count;
	return count;
}

static int fake_write_room(struct tty_struct *tty)
{
	return f.room < 0 ? 4096 : f.room;
}

static void fake_flush_chars(struct tty_struct *tty) { f.flush_chars++; }
static void fake_flush_buffer(struct tty_struct *tty) { f.flushes++; }
static void fake_throttle(struct tty_struct *tty) { f.throttles++; }
static void fake_unthrottle(struct tty_struct *tty) { f.unthrottles++; }

static void fake_set_termios(struct tty_struct *tty, struct ktermios *old)
{
	if (f.refuse_clocal)
		tty->termios.c_cflag &= ~CLOCAL;
}

/* Neighbours of the discipline. */
extern "C" {
int tty_put_char(struct tty_struct *tty, unsigned char ch)
{
	if (tty->ops->put_char)
		return tty->ops->put_char(tty, ch);
	return tty->ops->write(tty, &ch, 1);
}

void tty_wakeup(struct tty_struct *tty) {}

void __stop_tty(struct tty_struct *tty)
{
	if (tty->stopped)
		return;
	tty->stopped = 1;
	f.stops++;
}

void __start_tty(struct tty_struct *tty)
{
	if (!tty->stopped || tty->flow_stopped)
		return;
	tty->stopped = 0;
	f.starts++;
}

void stop_tty(struct tty_struct *tty)
{
	nv::guard<spinlock_t, nv::irqsave> g(&tty->flow_lock);
	__stop_tty(tty);
}

void start_tty(struct tty_struct *tty)
{
	nv::guard<spinlock_t, nv::irqsave> g(&tty->flow_lock);
	__start_tty(tty);
}

int tty_hung_up_p(struct file *filp) { return f.hung_up; }

int tty_send_xchar(struct tty_struct *tty, char ch)
{
	f.xchar = ch;
	return 0;
}

int __tty_check_change(struct tty_struct *tty, int sig) { return f.check_change; }
int tty_check_change(struct tty_struct *tty) { return f.check_change; }

struct pid *tty_get_pgrp(struct tty_struct *tty) { return f.has_pgrp ? &fg_pgrp : NULL; }
void put_pid(struct pid *pid) {}

int kill_pgrp(struct pid *pgrp, int sig, int priv)
{
	if (f.nsignals < 8)
		f.signals[f.nsignals++] = sig;
	return 0;
}

void kill_fasync(struct fasync_struct **fp, int sig, int band)
{
	if (f.nbands < 8)
		f.fasync_bands[f.nbands++] = band;
}

void tty_audit_add_data(struct tty_struct *tty, const void *data, size_t size) {}
int tty_audit_push(void) { f.audit_pushes++; return 0; }

void tty_buffer_restart_work(struct tty_port *port) { f.kicks++; }
void tty_buffer_flush_work(struct tty_port *port) {}

struct tty_ldisc *tty_ldisc_ref(struct tty_struct *tty) { return tty->ldisc; }
struct tty_ldisc *tty_ldisc_ref_wait(struct tty_struct *tty) { return tty->ldisc; }
void tty_ldisc_deref(struct tty_ldisc *ld) {}

int tty_register_ldisc(int disc, struct tty_ldisc_ops *new_ldisc)
{
	if (disc < 0 || disc >= NR_LDISCS)
		return -EINVAL;
	new_ldisc->num = disc;
	ldiscs[disc] = new_ldisc;
	return 0;
}

int tty_unregister_ldisc(int disc)
{
	if (disc < 0 || disc >= NR_LDISCS)
		return -EINVAL;
	ldiscs[disc] = NULL;
	return 0;
}

const char *tty_name(const struct tty_struct *tty) { return tty ? tty->name : "NULL tty"; }
const char *tty_driver_name(const struct tty_struct *tty) { return tty->driver->name; }

void *vzalloc(unsigned long size)
{
	void *p = vmalloc(size);

	if (p)
		memset(p, 0, size);
	return p;
}

long schedule_timeout(long timeout);
}

/* The console's file operations: only the identity of their write matters here. */
static ssize_t console_write(struct file *file, const char __user *buf, size_t count, loff_t *pos)
{
	return -ENOSYS;
}

static ssize_t plain_write(struct file *file, const char __user *buf, size_t count, loff_t *pos)
{
	return -ENOSYS;
}

const struct file_operations console_fops = { .write = console_write };

/* The script a sleeping reader or writer runs. */
enum step_kind { STEP_INPUT, STEP_ROOM, STEP_EXPIRE };
static struct step {
	enum step_kind kind;
	unsigned char data[64];
	int n;
} script[16];
static int nsteps, next_step;

/*
 * Delivery as the flip buffers make it: a discipline with receive_buf2
 * takes what it reports; one with only receive_buf gets the run cut to
 * receive_room. What is not taken stays queued for the next delivery.
 */
static int deliver(const unsigned char *cp, const char *fp, int count)
{
	struct tty_ldisc_ops *ops = f.tty.ldisc->ops;

	if (ops->receive_buf2)
		return ops->receive_buf2(&f.tty, cp, fp, count);
	if ((unsigned int)count > f.tty.receive_room)
		count = f.tty.receive_room;
	if (count && ops->receive_buf)
		ops->receive_buf(&f.tty, cp, fp, count);
	return count;
}

extern "C" int test_deliver(const void *chars, int n)
{
	int taken;

	memcpy(f.pending + f.npending, chars, n);
	f.npending += n;
	taken = deliver(f.pending, NULL, f.npending);
	memmove(f.pending, f.pending + taken, f.npending - taken);
	f.npending -= taken;
	return taken;
}

extern "C" long schedule_timeout(long timeout)
{
	if (f.nsleeps < 16)
		f.timeouts[f.nsleeps++] = timeout;
	if (next_step == nsteps) {
		set_tsk_thread_flag(current, TIF_SIGPENDING);
		return timeout;
	}
	struct step *s = &script[next_step++];

	switch (s->kind) {
	case STEP_INPUT:
		test_deliver(s->data, s->n);
		break;
	case STEP_ROOM:
		f.room = s->n;
		break;
	case STEP_EXPIRE:
		jiffies_64 += timeout;
		return 0;
	}
	jiffies_64 += 1;
	return timeout == MAX_SCHEDULE_TIMEOUT ? timeout : timeout - 1;
}

static const struct ktermios std_termios = {
	.c_iflag = ICRNL | IXON,
	.c_oflag = OPOST | ONLCR,
	.c_cflag = B38400 | CS8 | CREAD | HUPCL,
	.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN,
	.c_line = 0,
	.c_cc = { 3, 28, 127, 21, 4, 0, 1, 0, 17, 19, 26, 0, 18, 15, 23, 22, 0, 0, 0 },
	.c_ispeed = 38400,
	.c_ospeed = 38400,
};

extern "C" {

void test_setup(int disc)
{
	if (f.tty.disc_data && f.tty.ldisc && f.tty.ldisc->ops->close)
		f.tty.ldisc->ops->close(&f.tty);
	memset(&f, 0, sizeof(f));
	nsteps = next_step = 0;
	privileged = false;
	clear_tsk_thread_flag(current, TIF_SIGPENDING);
	if (!ldiscs[N_TTY])
		n_tty_init();
	if (!ldiscs[N_NULL])
		n_null_init();

	f.ops.write = fake_write;
	f.ops.write_room = fake_write_room;
	f.ops.flush_chars = fake_flush_chars;
	f.ops.flush_buffer = fake_flush_buffer;
	f.ops.throttle = fake_throttle;
	f.ops.unthrottle = fake_unthrottle;
	f.ops.set_termios = fake_set_termios;
	f.driver.name = "ttyT";
	f.driver.type = TTY_DRV_TYPE_SERIAL;
	f.driver.flags = TTY_DRV_REAL_RAW;
	f.driver.ops = &f.ops;

	struct tty_struct *tty = &f.tty;

	tty->magic = TTY_MAGIC;
	tty->driver = &f.driver;
	tty->ops = &f.ops;
	strcpy(tty->name, "ttyT0");
	mutex_init(&tty->throttle_mutex);
	mutex_init(&tty->atomic_write_lock);
	init_rwsem(&tty->termios_rwsem);
	spin_lock_init(&tty->ctrl_lock);
	spin_lock_init(&tty->flow_lock);
	init_waitqueue_head(&tty->read_wait);
	init_waitqueue_head(&tty->write_wait);
	tty->termios = std_termios;
	tty->port = &f.port;
	f.port.itty = tty;
	f.room = -1;
	f.has_pgrp = true;

	f.fops.write = plain_write;
	f.file.f_op = &f.fops;

	f.ldisc.ops = ldiscs[disc];
	f.ldisc.tty = tty;
	tty->ldisc = &f.ldisc;
	if (f.ldisc.ops->open)
		f.ldisc.ops->open(tty);
}

/* A discipline switch as the core makes it: close, line field, room 0, open. */
int test_switch(int disc)
{
	struct tty_struct *tty = &f.tty;

	if (f.ldisc.ops->close)
		f.ldisc.ops->close(tty);
	f.ldisc.ops = ldiscs[disc];
	tty->termios.c_line = disc;
	tty->disc_data = NULL;
	tty->receive_room = 0;
	return f.ldisc.ops->open ? f.ldisc.ops->open(tty) : 0;
}

/* Joins the terminal to a peer, both in packet mode. */
void test_packet_pair(void) __no_thread_safety_analysis
{
	memset(&peer, 0, sizeof(peer));
	spin_lock_init(&peer.ctrl_lock);
	init_waitqueue_head(&peer.read_wait);
	peer.count = 1;
	peer.packet = 1;
	peer.link = &f.tty;
	f.tty.link = &peer;
	f.tty.packet = 1;
}

void test_peer_status(unsigned char status) __no_thread_safety_analysis
{
	peer.ctrl_status = status;
}

unsigned char test_own_status(void) __no_thread_safety_analysis
{
	return f.tty.ctrl_status;
}

unsigned int test_poll(void)
{
	return f.ldisc.ops->poll(&f.tty, &f.file, NULL);
}

void test_other_closed(void) { set_bit(TTY_FLAG_OTHER_CLOSED, &f.tty.flags); }

void test_teardown(void)
{
	if (f.tty.ldisc && f.tty.ldisc->ops->close)
		f.tty.ldisc->ops->close(&f.tty);
	f.tty.ldisc = NULL;
}

struct ktermios *test_termios(void) { return &f.tty.termios; }
struct ktermios *test_termios_locked(void) { return &f.tty.termios_locked; }

/* Applies the fixture's settings record edited through test_termios(). */
void test_apply(struct ktermios *kt) { tty_set_termios(&f.tty, kt); }

int test_receive(const void *chars, const char *flags, int n)
{
	return f.ldisc.ops->receive_buf2(&f.tty, (const unsigned char *)chars, flags, n);
}

int test_output(void *buf, int size)
{
	int n = f.out_len < size ? f.out_len : size;

	memcpy(buf, f.out, n);
	f.out_len = 0;
	return n;
}

void test_room(int room) { f.room = room; }
void test_refuse_clocal(bool on) { f.refuse_clocal = on; }
void test_privileged(bool on) { privileged = on; }
void test_console_file(bool on) { f.file.f_op = on ? &console_fops : &f.fops; }
void test_no_pgrp(void) { f.has_pgrp = false; }
void test_check_change(int result) { f.check_change = result; }
void test_hung_up(bool on) { f.hung_up = on; }

void test_nonblock(bool on)
{
	if (on)
		f.file.f_flags |= O_NONBLOCK;
	else
		f.file.f_flags &= ~O_NONBLOCK;
}

long test_read(void *buf, size_t n)
{
	return f.ldisc.ops->read(&f.tty, &f.file, (unsigned char __user *)buf, n);
}

long test_write(const void *buf, size_t n)
{
	return f.ldisc.ops->write(&f.tty, &f.file, (const unsigned char *)buf, n);
}

int test_ldisc_ioctl(unsigned int cmd, unsigned long arg)
{
	return f.ldisc.ops->ioctl(&f.tty, &f.file, cmd, arg);
}

int test_mode_ioctl(unsigned int cmd, unsigned long arg)
{
	return tty_mode_ioctl(&f.tty, &f.file, cmd, arg);
}

void test_script_input(const void *chars, int n)
{
	script[nsteps].kind = STEP_INPUT;
	memcpy(script[nsteps].data, chars, n);
	script[nsteps++].n = n;
}

void test_script_room(int room)
{
	script[nsteps].kind = STEP_ROOM;
	script[nsteps++].n = room;
}

void test_script_expire(void) { script[nsteps++].kind = STEP_EXPIRE; }

/* The timeout of the i-th sleep, or -1 when there were fewer. */
long test_sleep_timeout(int i) { return i < f.nsleeps ? f.timeouts[i] : -1; }
int test_sleeps(void) { return f.nsleeps; }

int test_signal(int i) { return i < f.nsignals ? f.signals[i] : 0; }
int test_nsignals(void) { return f.nsignals; }
int test_fasync_band(int i) { return i < f.nbands ? f.fasync_bands[i] : 0; }
int test_kicks(void) { return f.kicks; }
int test_audit_pushes(void) { return f.audit_pushes; }
int test_stopped(void) __no_thread_safety_analysis { return f.tty.stopped; }
int test_flow_stopped(void) __no_thread_safety_analysis { return f.tty.flow_stopped; }
int test_throttled(void) { return test_bit(TTY_FLAG_THROTTLED, &f.tty.flags); }
int test_driver_flushes(void) { return f.flushes; }
int test_flush_chars(void) { return f.flush_chars; }

void test_signal_pending(bool on)
{
	if (on)
		set_tsk_thread_flag(current, TIF_SIGPENDING);
	else
		clear_tsk_thread_flag(current, TIF_SIGPENDING);
}
unsigned char test_xchar(void) { return f.xchar; }
unsigned int test_receive_room(void) { return f.tty.receive_room; }
int test_pending(void) { return f.npending; }

void test_ldisc_changing(bool on)
{
	if (on)
		set_bit(TTY_FLAG_LDISC_CHANGING, &f.tty.flags);
	else
		clear_bit(TTY_FLAG_LDISC_CHANGING, &f.tty.flags);
}

unsigned int test_column(void) __no_thread_safety_analysis
{
	return n_tty_ldata(&f.tty)->column;
}

/* The read ring and its indices. */
const unsigned char *test_ring(void) { return (unsigned char *)n_tty_ldata(&f.tty)->read_buf; }
size_t test_buffered(void) { return read_cnt(n_tty_ldata(&f.tty)); }

void test_fill_ring_index(size_t head)
{
	struct n_tty_data *ldata = n_tty_ldata(&f.tty);

	ldata->read_head = ldata->read_tail = ldata->canon_head = ldata->commit_head = head;
}

} /* extern "C" */
