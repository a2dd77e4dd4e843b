// SPDX-License-Identifier: GPL-2.0
/*
 * The hypervisor console core: terminals "hvc%d" and the kernel console
 * "hvc" over back-end channels (struct hv_ops). Output is buffered per
 * channel and pushed as the back end takes it; input is polled by the
 * "khvcd" thread (10 ms after activity, backing off to about 2 s) or from
 * the back end's interrupt. On the console channel, Ctrl-O followed by a
 * key runs that SysRq key.
 */
#include <norva/console.h>
#include <norva/delay.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/hvc_console.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/jiffies.h>
#include <norva/kthread.h>
#include <norva/list.h>
#include <norva/mutex.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/sysrq.h>
#include <norva/tty.h>
#include <norva/tty_flip.h>
#include <norva/tty_port.h>

#include "hvc_internal.h"

#define HVC_MAJOR 229
#define HVC_MINOR 0

/* Input is read, and console output staged, in pieces of this size. */
#define N_INBUF 16
/* Bytes an atomic poll reads before leaving the rest to the thread. */
#define HVC_ATOMIC_READ_MAX 128

#define TIMEOUT (10)
#define MAX_TIMEOUT (2000)

static struct tty_driver *hvc_driver;
static struct task_struct *hvc_task;
static int hvc_kicked;
/* -1 until the first hvc_alloc creates the driver and the thread. */
static atomic_t hvc_needs_init = ATOMIC_INIT(-1);
static int sysrq_pressed;

static LIST_HEAD(hvc_structs);
static DEFINE_MUTEX(hvc_structs_mutex);
static int last_hvc = -1;

/* The console slots: back-end operations and channel numbers (-1 free). */
static const struct hv_ops *cons_ops[MAX_NR_HVC_CONSOLES];
#define HVC_FREE ((uint32_t)-1)
static_assert(MAX_NR_HVC_CONSOLES == 16, "one HVC_FREE per console slot");
static uint32_t vtermnos[MAX_NR_HVC_CONSOLES] = {
	HVC_FREE, HVC_FREE, HVC_FREE, HVC_FREE, HVC_FREE, HVC_FREE, HVC_FREE, HVC_FREE,
	HVC_FREE, HVC_FREE, HVC_FREE, HVC_FREE, HVC_FREE, HVC_FREE, HVC_FREE, HVC_FREE,
};

static uint32_t timeout = TIMEOUT;

static struct hvc_struct *port_hvc(struct tty_port *port)
{
	return container_of(port, struct hvc_struct, port);
}

/* The record of a terminal index, with a port reference, or NULL. */
static struct hvc_struct *hvc_get_by_index(int index)
{
	struct hvc_struct *hp;

	nv::guard<struct mutex> g(&hvc_structs_mutex);
	list_for_each_entry(hp, &hvc_structs, next) {
		nv::guard<spinlock_t, nv::irqsave> l(&hp->lock);
		if (hp->index == index) {
			tty_port_get(&hp->port);
			return hp;
		}
	}
	return nullptr;
}

static int hvc_flush(struct hvc_struct *hp, bool wait)
{
	return hp->ops->flush ? hp->ops->flush(hp->vtermno, wait) : 0;
}

static int hvc_console_flush(const struct hv_ops *ops, uint32_t vtermno)
{
	return ops->flush ? ops->flush(vtermno, false) : 0;
}

/*
 * Kernel messages on a console slot, with a carriage return before every
 * line feed; never sleeps. Bytes the back end reports busy (0) or refuses
 * are dropped; -EAGAIN flushes and retries.
 */
static void hvc_console_print(struct console *co, const char *b, unsigned count)
{
	char c[N_INBUF] __aligned(sizeof(long));
	unsigned i = 0, n = 0;
	int r, donecr = 0, index = co->index;

	if (index >= MAX_NR_HVC_CONSOLES || index < 0)
		return;
	if (vtermnos[index] == (uint32_t)-1)
		return;

	while (count > 0 || i > 0) {
		if (count > 0 && i < sizeof(c)) {
			if (b[n] == '\n' && !donecr) {
				c[i++] = '\r';
				donecr = 1;
			} else {
				c[i++] = b[n++];
				donecr = 0;
				--count;
			}
		} else {
			r = cons_ops[index]->put_chars(vtermnos[index], c, (int)i);
			if (r <= 0) {
				if (r != -EAGAIN) {
					i = 0;
				} else {
					hvc_console_flush(cons_ops[index], vtermnos[index]);
				}
			} else if (r > 0) {
				i -= (unsigned)r;
				if (i > 0)
					memmove(c, c + r, i);
			}
		}
	}
	hvc_console_flush(cons_ops[index], vtermnos[index]);
}

static struct tty_driver *hvc_console_device(struct console *c, int *index)
{
	if (vtermnos[c->index] == (uint32_t)-1)
		return nullptr;
	*index = c->index;
	return hvc_driver;
}

static int hvc_console_setup(struct console *co, char *options)
{
	if (co->index < 0 || co->index >= MAX_NR_HVC_CONSOLES)
		return -ENODEV;
	if (vtermnos[co->index] == (uint32_t)-1)
		return -ENODEV;
	return 0;
}

static struct console hvc_console = {
	.name = "hvc",
	.write = hvc_console_print,
	.device = hvc_console_device,
	.setup = hvc_console_setup,
	.flags = CONSOLE_FLAG_REPLAY,
	.index = -1,
};

static int __init hvc_console_init(void)
{
	register_console(&hvc_console);
	return 0;
}
console_initcall(hvc_console_init);

static void hvc_check_console(int index)
{
	/* Already enabled, or another slot than the command line names. */
	if (hvc_console.flags & CONSOLE_FLAG_ENABLED)
		return;
	if (index == hvc_console.index)
		register_console(&hvc_console);
}

extern "C" {

int hvc_instantiate(uint32_t vtermno, int index, const struct hv_ops *ops)
{
	if (index < 0 || index >= MAX_NR_HVC_CONSOLES || vtermnos[index] != (uint32_t)-1)
		return -1;

	/* A terminal already using the index keeps it. */
	struct hvc_struct *hp = hvc_get_by_index(index);
	if (hp) {
		tty_port_put(&hp->port);
		return -1;
	}
	vtermnos[index] = vtermno;
	cons_ops[index] = ops;

	hvc_check_console(index);
	return 0;
}
EXPORT_SYMBOL_GPL(hvc_instantiate);

void hvc_kick(void)
{
	hvc_kicked = 1;
	wake_up_process(hvc_task);
}
EXPORT_SYMBOL_GPL(hvc_kick);

} /* extern "C" */

static void hvc_unthrottle(struct tty_struct *tty) { hvc_kick(); }

static int hvc_install(struct tty_driver *driver, struct tty_struct *tty)
{
	struct hvc_struct *hp = hvc_get_by_index(tty->index);

	if (!hp)
		return -ENODEV;
	tty->driver_data = hp;
	int rc = tty_port_install(&hp->port, driver, tty);
	if (rc)
		tty_port_put(&hp->port);
	return rc;
}

static int hvc_open(struct tty_struct *tty, struct file *filp)
{
	auto *hp = static_cast<struct hvc_struct *>(tty->driver_data);
	int rc = 0;

	{
		nv::guard<spinlock_t, nv::irqsave> g(&hp->port.lock);
		/* Already open: the notifier runs only for the first open. */
		if (hp->port.count++ > 0) {
			hvc_kick();
			return 0;
		}
	}
	tty_port_tty_set(&hp->port, tty);

	if (hp->ops->notifier_add)
		rc = hp->ops->notifier_add(hp, hp->data);

	if (rc) {
		/* The later close cleans up. */
		printk(KERN_ERR "hvc_open: request_irq failed with rc %d.\n", rc);
	} else {
		if (C_BAUD(tty) && hp->ops->dtr_rts)
			hp->ops->dtr_rts(hp, 1);
		tty_port_set_initialized(&hp->port, true);
	}
	hvc_kick();
	return rc;
}

static void hvc_close(struct tty_struct *tty, struct file *filp)
{
	if (tty_hung_up_p(filp))
		return;

	auto *hp = static_cast<struct hvc_struct *>(tty->driver_data);
	if (!hp)
		return;

	int count;
	{
		nv::guard<spinlock_t, nv::irqsave> g(&hp->port.lock);
		count = --hp->port.count;
	}
	if (count == 0) {
		tty_port_tty_set(&hp->port, nullptr);
		if (!tty_port_initialized(&hp->port))
			return;
		if (C_HUPCL(tty) && hp->ops->dtr_rts)
			hp->ops->dtr_rts(hp, 0);
		if (hp->ops->notifier_del)
			hp->ops->notifier_del(hp, hp->data);
		cancel_work_sync(&hp->tty_resize);
		tty_wait_until_sent(tty, HVC_CLOSE_WAIT);
		tty_port_set_initialized(&hp->port, false);
	} else if (count < 0) {
		printk(KERN_ERR "hvc_close %X: oops, count is %d\n", hp->vtermno, count);
	}
}

static void hvc_cleanup(struct tty_struct *tty)
{
	tty_port_put(&static_cast<struct hvc_struct *>(tty->driver_data)->port);
}

static void hvc_hangup(struct tty_struct *tty)
{
	auto *hp = static_cast<struct hvc_struct *>(tty->driver_data);

	if (!hp)
		return;
	cancel_work_sync(&hp->tty_resize);

	{
		nv::guard<spinlock_t, nv::irqsave> g(&hp->port.lock);
		if (hp->port.count <= 0)
			return;
		hp->port.count = 0;
	}
	tty_port_tty_set(&hp->port, nullptr);
	{
		nv::guard<spinlock_t, nv::irqsave> g(&hp->lock);
		hp->n_outbuf = 0;
	}
	if (hp->ops->notifier_hangup)
		hp->ops->notifier_hangup(hp, hp->data);
}

/* Offers the buffer to the back end; the writers wake once it is empty. */
static int hvc_push(struct hvc_struct *hp) __requires(hp->lock)
{
	int n = hp->ops->put_chars(hp->vtermno, hp->outbuf, hp->n_outbuf);

	if (n <= 0) {
		if (n == 0 || n == -EAGAIN) {
			hp->do_wakeup = 1;
			return 0;
		}
		/* No session on the channel: the output is lost. */
		hp->n_outbuf = 0;
	} else {
		hp->n_outbuf -= n;
	}
	if (hp->n_outbuf > 0)
		memmove(hp->outbuf, hp->outbuf + n, (size_t)hp->n_outbuf);
	else
		hp->do_wakeup = 1;
	return n;
}

static int hvc_write(struct tty_struct *tty, const unsigned char *buf, int count)
{
	auto *hp = static_cast<struct hvc_struct *>(tty->driver_data);
	int written = 0;

	if (!hp)
		return -EPIPE;
	{
		nv::guard<spinlock_t, nv::irqsave> g(&hp->port.lock);
		if (hp->port.count <= 0)
			return -EIO;
	}

	while (count > 0) {
		int rsize;
		bool stuck = false;
		{
			nv::guard<spinlock_t, nv::irqsave> g(&hp->lock);
			rsize = hp->outbuf_size - hp->n_outbuf;
			if (rsize) {
				if (rsize > count)
					rsize = count;
				memcpy(hp->outbuf + hp->n_outbuf, buf, (size_t)rsize);
				count -= rsize;
				buf += rsize;
				hp->n_outbuf += rsize;
				written += rsize;
			}
			if (hp->n_outbuf > 0)
				stuck = hvc_push(hp) == 0 && !rsize;
		}
		if (stuck)
			break;
		if (count) {
			bool pending;
			{
				nv::guard<spinlock_t, nv::irqsave> g(&hp->lock);
				pending = hp->n_outbuf > 0;
			}
			if (pending)
				hvc_flush(hp, true);
			cond_resched();
		}
	}

	nv::guard<spinlock_t, nv::irqsave> g(&hp->lock);
	if (hp->n_outbuf)
		hvc_kick();
	return written;
}

static int hvc_write_room(struct tty_struct *tty)
{
	auto *hp = static_cast<struct hvc_struct *>(tty->driver_data);

	if (!hp)
		return 0;
	nv::guard<spinlock_t, nv::irqsave> g(&hp->lock);
	return hp->outbuf_size - hp->n_outbuf;
}

static int hvc_chars_in_buffer(struct tty_struct *tty)
{
	auto *hp = static_cast<struct hvc_struct *>(tty->driver_data);

	if (!hp)
		return 0;
	nv::guard<spinlock_t, nv::irqsave> g(&hp->lock);
	return hp->n_outbuf;
}

static int hvc_tiocmget(struct tty_struct *tty)
{
	auto *hp = static_cast<struct hvc_struct *>(tty->driver_data);

	if (!hp || !hp->ops->tiocmget)
		return -EINVAL;
	return hp->ops->tiocmget(hp);
}

static int hvc_tiocmset(struct tty_struct *tty, unsigned int set, unsigned int clear)
{
	auto *hp = static_cast<struct hvc_struct *>(tty->driver_data);

	if (!hp || !hp->ops->tiocmset)
		return -EINVAL;
	return hp->ops->tiocmset(hp, set, clear);
}

/* The poll pass of one channel; may_sleep for the thread, not for interrupts. */
int __hvc_poll(struct hvc_struct *hp, bool may_sleep) __no_thread_safety_analysis
{
	struct tty_struct *tty;
	int i, n, count, poll_mask = 0;
	char buf[N_INBUF] __aligned(sizeof(long));
	unsigned long flags;
	int read_total = 0;
	int written_total = 0;

	spin_lock_irqsave(&hp->lock, flags);

	/* Push pending writes. */
	if (hp->n_outbuf > 0)
		written_total = hvc_push(hp);

	/* Reschedule us if still some write pending. */
	if (hp->n_outbuf > 0) {
		poll_mask |= HVC_POLL_WRITE;
		/* If hvc_push() was not able to write, sleep a few msecs. */
		timeout = written_total ? 0 : TIMEOUT;
	}

	if (may_sleep) {
		spin_unlock_irqrestore(&hp->lock, flags);
		cond_resched();
		spin_lock_irqsave(&hp->lock, flags);
	}

	/* No terminal attached: just ignore it. */
	tty = tty_port_tty_get(&hp->port);
	if (tty == nullptr)
		goto bail;

	/* Now check if we can get data (are we throttled ?). */
	if (test_bit(TTY_FLAG_THROTTLED, &tty->flags))
		goto out;

	/* Input polled without interrupts: read again soon. */
	if (!hp->irq_requested)
		poll_mask |= HVC_POLL_READ;

read_again:
	count = tty_buffer_request_room(&hp->port, N_INBUF);
	if (count == 0) {
		poll_mask |= HVC_POLL_READ;
		goto out;
	}

	n = hp->ops->get_chars(hp->vtermno, buf, count);
	if (n <= 0) {
		/* Disconnected: the terminal hangs up. */
		if (n == -EPIPE) {
			spin_unlock_irqrestore(&hp->lock, flags);
			tty_hangup(tty);
			spin_lock_irqsave(&hp->lock, flags);
		} else if (n == -EAGAIN) {
			poll_mask |= HVC_POLL_READ;
		}
		goto out;
	}

	for (i = 0; i < n; ++i) {
		/* Ctrl-O on the console channel starts a SysRq key; a second one is data. */
		if (hp->index == hvc_console.index) {
			if (buf[i] == '\x0f') {
				sysrq_pressed = !sysrq_pressed;
				if (sysrq_pressed)
					continue;
			} else if (sysrq_pressed) {
				handle_sysrq(buf[i]);
				sysrq_pressed = 0;
				continue;
			}
		}
		tty_insert_flip_char(&hp->port, (unsigned char)buf[i], 0);
	}
	read_total += n;

	if (may_sleep) {
		/* Keep going until the flip buffer is full. */
		spin_unlock_irqrestore(&hp->lock, flags);
		cond_resched();
		spin_lock_irqsave(&hp->lock, flags);
		goto read_again;
	} else if (read_total < HVC_ATOMIC_READ_MAX) {
		goto read_again;
	}
	/* Latency break: the thread takes the rest. */
	poll_mask |= HVC_POLL_READ;

out:
	/* Wake the writers after a drain. */
	if (hp->do_wakeup) {
		hp->do_wakeup = 0;
		tty_wakeup(tty);
	}
bail:
	spin_unlock_irqrestore(&hp->lock, flags);

	if (read_total) {
		/* Activity is picking up again: reset the back-off. */
		timeout = TIMEOUT;
		tty_flip_buffer_push(&hp->port);
	}
	tty_kref_put(tty);
	return poll_mask;
}

extern "C" {

int hvc_poll(struct hvc_struct *hp)
{
	return __hvc_poll(hp, false);
}
EXPORT_SYMBOL_GPL(hvc_poll);

void __hvc_resize(struct hvc_struct *hp, struct winsize ws)
{
	hp->ws = ws;
	schedule_work(&hp->tty_resize);
}
EXPORT_SYMBOL_GPL(__hvc_resize);

} /* extern "C" */

/* Applies a size the back end reported to the attached terminal. */
static void hvc_set_winsz(struct work_struct *work)
{
	struct hvc_struct *hp = container_of(work, struct hvc_struct, tty_resize);
	struct tty_struct *tty = tty_port_tty_get(&hp->port);

	if (!tty)
		return;
	struct winsize ws;
	{
		nv::guard<spinlock_t, nv::irqsave> g(&hp->lock);
		ws = hp->ws;
	}
	tty_do_resize(tty, &ws);
	tty_kref_put(tty);
}

/* The next sleep of the poll thread in milliseconds, growing by 1/64 when idle. */
uint32_t hvc_next_timeout(void)
{
	if (timeout < MAX_TIMEOUT)
		timeout += (timeout >> 6) + 1;
	return timeout;
}

static int khvcd(void *unused)
{
	int poll_mask;
	struct hvc_struct *hp;

	do {
		poll_mask = 0;
		hvc_kicked = 0;
		wmb();
		{
			nv::guard<struct mutex> g(&hvc_structs_mutex);
			list_for_each_entry(hp, &hvc_structs, next) {
				poll_mask |= __hvc_poll(hp, true);
				cond_resched();
			}
		}
		if (!hvc_kicked) {
			if (poll_mask == 0) {
				set_current_state(TASK_INTERRUPTIBLE);
				if (!hvc_kicked)
					schedule();
				__set_current_state(TASK_RUNNING);
			} else {
				unsigned long j_timeout = msecs_to_jiffies(hvc_next_timeout()) + 1;
				schedule_timeout_interruptible((long)j_timeout);
			}
		}
	} while (!kthread_should_stop());
	return 0;
}

static const struct tty_operations hvc_ops = {
	.install = hvc_install,
	.open = hvc_open,
	.close = hvc_close,
	.cleanup = hvc_cleanup,
	.write = hvc_write,
	.write_room = hvc_write_room,
	.chars_in_buffer = hvc_chars_in_buffer,
	.unthrottle = hvc_unthrottle,
	.hangup = hvc_hangup,
	.tiocmget = hvc_tiocmget,
	.tiocmset = hvc_tiocmset,
};

static void hvc_port_destruct(struct tty_port *port)
{
	struct hvc_struct *hp = port_hvc(port);

	nv::guard<struct mutex> g(&hvc_structs_mutex);
	{
		nv::guard<spinlock_t, nv::irqsave> l(&hp->lock);
		list_del(&hp->next);
	}
	kfree(hp);
}

static const struct tty_port_operations hvc_port_ops = {
	.destruct = hvc_port_destruct,
};

/* The driver and the thread, made once by the first hvc_alloc. */
static int hvc_init(void)
{
	struct tty_driver *drv = tty_alloc_driver(HVC_ALLOC_TTY_ADAPTERS,
						  TTY_DRV_REAL_RAW | TTY_DRV_RESET_TERMIOS);
	if (IS_ERR(drv))
		return (int)PTR_ERR(drv);

	drv->driver_name = "hvc";
	drv->name = "hvc";
	drv->major = HVC_MAJOR;
	drv->minor_start = HVC_MINOR;
	drv->type = TTY_DRV_TYPE_SYSTEM;
	drv->init_termios = tty_std_termios;
	tty_set_operations(drv, &hvc_ops);

	hvc_task = kthread_run(khvcd, nullptr, "khvcd");
	if (IS_ERR(hvc_task)) {
		printk(KERN_ERR "Couldn't create kthread for console.\n");
		int err = (int)PTR_ERR(hvc_task);
		hvc_task = nullptr;
		put_tty_driver(drv);
		return err;
	}

	int err = tty_register_driver(drv);
	if (err) {
		printk(KERN_ERR "Couldn't register hvc console driver\n");
		kthread_stop(hvc_task);
		hvc_task = nullptr;
		put_tty_driver(drv);
		return err;
	}
	/* The driver is visible only when complete. */
	mb();
	hvc_driver = drv;
	return 0;
}

extern "C" {

struct hvc_struct *hvc_alloc(uint32_t vtermno, int data, const struct hv_ops *ops, int outbuf_size)
{
	struct hvc_struct *hp;
	int i;

	/* The driver is made once, by the first caller. */
	if (atomic_inc_not_zero(&hvc_needs_init)) {
		int err = hvc_init();
		if (err)
			return (struct hvc_struct *)ERR_PTR(err);
	}

	hp = static_cast<struct hvc_struct *>(
		kzalloc(ALIGN(sizeof(*hp), sizeof(long)) + (size_t)outbuf_size, GFP_KERNEL));
	if (!hp)
		return (struct hvc_struct *)ERR_PTR(-ENOMEM);

	hp->vtermno = vtermno;
	hp->data = data;
	hp->ops = ops;
	hp->outbuf_size = outbuf_size;
	spin_lock_init(&hp->lock);
	{
		nv::guard<spinlock_t, nv::irqsave> g(&hp->lock);
		hp->outbuf = &((char *)hp)[ALIGN(sizeof(*hp), sizeof(long))];
	}
	tty_port_init(&hp->port);
	hp->port.ops = &hvc_port_ops;
	INIT_WORK(&hp->tty_resize, hvc_set_winsz);

	{
		nv::guard<struct mutex> g(&hvc_structs_mutex);

		/* A console slot announced for this channel, else a free one, else 16 on. */
		for (i = 0; i < MAX_NR_HVC_CONSOLES; i++)
			if (vtermnos[i] == hp->vtermno && cons_ops[i] == hp->ops)
				break;
		if (i >= MAX_NR_HVC_CONSOLES) {
			for (i = 0; i < MAX_NR_HVC_CONSOLES; i++)
				if (vtermnos[i] == (uint32_t)-1)
					break;
		}
		if (i >= MAX_NR_HVC_CONSOLES) {
			i = ++last_hvc + MAX_NR_HVC_CONSOLES;
		} else {
			vtermnos[i] = vtermno;
			cons_ops[i] = ops;
		}
		hp->index = i;
		list_add_tail(&hp->next, &hvc_structs);
	}

	hvc_check_console(i);
	return hp;
}
EXPORT_SYMBOL_GPL(hvc_alloc);

int hvc_remove(struct hvc_struct *hp)
{
	struct tty_struct *tty = tty_port_tty_get(&hp->port);

	console_lock();
	{
		nv::guard<spinlock_t, nv::irqsave> g(&hp->lock);
		if (hp->index < MAX_NR_HVC_CONSOLES) {
			vtermnos[hp->index] = (uint32_t)-1;
			cons_ops[hp->index] = nullptr;
		}
	}
	console_unlock();

	/* The record goes with the last port reference. */
	tty_port_put(&hp->port);

	if (tty) {
		tty_vhangup(tty);
		tty_kref_put(tty);
	}
	return 0;
}
EXPORT_SYMBOL_GPL(hvc_remove);

} /* extern "C" */

static irqreturn_t hvc_handle_interrupt(int irq, void *dev_instance)
{
	if (hvc_poll(static_cast<struct hvc_struct *>(dev_instance)))
		hvc_kick();
	return IRQ_HANDLED;
}

extern "C" {

int notifier_add_irq(struct hvc_struct *hp, int irq)
{
	if (!irq) {
		hp->irq_requested = 0;
		return 0;
	}
	int rc = request_irq((unsigned int)irq, hvc_handle_interrupt, hp->flags, "hvc_console", hp);
	if (!rc)
		hp->irq_requested = 1;
	return rc;
}

void notifier_del_irq(struct hvc_struct *hp, int irq)
{
	if (!hp->irq_requested)
		return;
	free_irq((unsigned int)irq, hp);
	hp->irq_requested = 0;
}

void notifier_hangup_irq(struct hvc_struct *hp, int irq)
{
	notifier_del_irq(hp, irq);
}

} /* extern "C" */
