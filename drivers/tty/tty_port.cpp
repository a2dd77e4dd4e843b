// SPDX-License-Identifier: GPL-2.0
/*
 * TTY ports: the driver-owned state of one line that outlives any terminal
 * opened on it. The port keeps the flip buffers, the open count and the
 * opens blocked waiting for carrier, the hardware-up mark and the close
 * timing, and carries the common open, close and hangup paths that drivers
 * plug their hardware hooks into.
 *
 * Lock order: the per-terminal lock, then port->mutex (activate against
 * shutdown), then port->lock (tty, count, blocked_open; interrupt-safe).
 */
#include <norva/bitops.h>
#include <norva/bug.h>
#include <norva/delay.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/gfp.h>
#include <norva/guard.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/mutex.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/serdev.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/tty.h>
#include <norva/tty_driver.h>
#include <norva/tty_flip.h>
#include <norva/tty_ldisc.h>
#include <norva/tty_port.h>
#include <norva/wait.h>

static inline bool tty_io_error(struct tty_struct *tty)
{
	return test_bit(TTY_FLAG_IO_ERROR, &tty->flags);
}

static int tty_port_default_receive_buf(struct tty_port *port, const unsigned char *p,
					const char *f, size_t count)
{
	struct tty_struct *tty = READ_ONCE(port->itty);
	struct tty_ldisc *disc;
	int ret;

	if (!tty)
		return 0;
	disc = tty_ldisc_ref(tty);
	if (!disc)
		return 0;
	ret = tty_ldisc_receive_buf(disc, p, f, (int)count);
	tty_ldisc_deref(disc);
	return ret;
}

static void tty_port_default_wakeup(struct tty_port *port)
{
	struct tty_struct *tty = tty_port_tty_get(port);

	if (tty) {
		tty_wakeup(tty);
		tty_kref_put(tty);
	}
}

extern "C" {

const struct tty_port_client_operations tty_port_default_client_ops = {
	.receive_buf = tty_port_default_receive_buf,
	.write_wakeup = tty_port_default_wakeup,
};

void tty_port_init(struct tty_port *port)
{
	memset(port, 0, sizeof(*port));
	tty_buffer_init(port);
	init_waitqueue_head(&port->open_wait);
	init_waitqueue_head(&port->delta_msr_wait);
	mutex_init(&port->mutex);
	mutex_init(&port->buf_mutex);
	spin_lock_init(&port->lock);
	port->close_delay = (50 * HZ) / 100;
	port->closing_wait = (3000 * HZ) / 100;
	port->client_ops = &tty_port_default_client_ops;
	kref_init(&port->kref);
}
EXPORT_SYMBOL(tty_port_init);

void tty_port_link_device(struct tty_port *port, struct tty_driver *driver, unsigned index)
{
	if (WARN_ON(index >= driver->num))
		return;
	driver->ports[index] = port;
}
EXPORT_SYMBOL_GPL(tty_port_link_device);

struct device *tty_port_register_device_attr(struct tty_port *port, struct tty_driver *driver,
					     unsigned index, struct device *device, void *drvdata,
					     const struct attribute_group **attr_grp)
{
	tty_port_link_device(port, driver, index);
	return tty_register_device_attr(driver, index, device, drvdata, attr_grp);
}
EXPORT_SYMBOL_GPL(tty_port_register_device_attr);

struct device *tty_port_register_device(struct tty_port *port, struct tty_driver *driver,
					unsigned index, struct device *device)
{
	return tty_port_register_device_attr(port, driver, index, device, NULL, NULL);
}
EXPORT_SYMBOL_GPL(tty_port_register_device);

struct device *tty_port_register_device_attr_serdev(struct tty_port *port,
						    struct tty_driver *driver, unsigned index,
						    struct device *device, void *drvdata,
						    const struct attribute_group **attr_grp)
{
	struct device *dev;

	tty_port_link_device(port, driver, index);

	/* A serial-device-bus controller takes the line instead of a terminal node. */
	dev = serdev_tty_port_register(port, device, driver, index);
	if (PTR_ERR(dev) != -ENODEV)
		return dev;

	return tty_register_device_attr(driver, index, device, drvdata, attr_grp);
}
EXPORT_SYMBOL_GPL(tty_port_register_device_attr_serdev);

struct device *tty_port_register_device_serdev(struct tty_port *port, struct tty_driver *driver,
					       unsigned index, struct device *device)
{
	return tty_port_register_device_attr_serdev(port, driver, index, device, NULL, NULL);
}
EXPORT_SYMBOL_GPL(tty_port_register_device_serdev);

void tty_port_unregister_device(struct tty_port *port, struct tty_driver *driver, unsigned index)
{
	int ret;

	ret = serdev_tty_port_unregister(port);
	if (ret == 0)
		return;

	tty_unregister_device(driver, index);
}
EXPORT_SYMBOL_GPL(tty_port_unregister_device);

int tty_port_alloc_xmit_buf(struct tty_port *port)
{
	nv::guard<struct mutex> g(&port->buf_mutex);

	if (port->xmit_buf == NULL)
		port->xmit_buf = (unsigned char *)get_zeroed_page(GFP_KERNEL);
	if (port->xmit_buf == NULL)
		return -ENOMEM;
	return 0;
}
EXPORT_SYMBOL(tty_port_alloc_xmit_buf);

void tty_port_free_xmit_buf(struct tty_port *port)
{
	nv::guard<struct mutex> g(&port->buf_mutex);

	if (port->xmit_buf != NULL) {
		free_page((unsigned long)port->xmit_buf);
		port->xmit_buf = NULL;
	}
}
EXPORT_SYMBOL(tty_port_free_xmit_buf);

void tty_port_destroy(struct tty_port *port)
{
	tty_buffer_cancel_work(port);
	tty_buffer_free_all(port);
}
EXPORT_SYMBOL(tty_port_destroy);

} /* extern "C" */

static void tty_port_destructor(struct kref *kref)
{
	struct tty_port *port = container_of(kref, struct tty_port, kref);

	/* A terminal still seeing the port would receive into freed memory: keep it. */
	if (WARN_ON(port->itty))
		return;
	tty_port_free_xmit_buf(port);
	tty_port_destroy(port);
	if (port->ops && port->ops->destruct)
		port->ops->destruct(port);
	else
		kfree(port);
}

extern "C" {

void tty_port_put(struct tty_port *port)
{
	if (port)
		kref_put(&port->kref, tty_port_destructor);
}
EXPORT_SYMBOL(tty_port_put);

struct tty_struct *tty_port_tty_get(struct tty_port *port)
{
	nv::guard<spinlock_t, nv::irqsave> g(&port->lock);

	return tty_kref_get(port->tty);
}
EXPORT_SYMBOL(tty_port_tty_get);

void tty_port_tty_set(struct tty_port *port, struct tty_struct *tty)
{
	nv::guard<spinlock_t, nv::irqsave> g(&port->lock);

	tty_kref_put(port->tty);
	port->tty = tty_kref_get(tty);
}
EXPORT_SYMBOL(tty_port_tty_set);

} /* extern "C" */

static void tty_port_shutdown(struct tty_port *port, struct tty_struct *tty)
{
	nv::guard<struct mutex> g(&port->mutex);

	if (port->console)
		return;

	if (test_and_clear_bit(PORT_IFLAG_INITIALIZED, &port->iflags)) {
		if (tty && C_HUPCL(tty))
			tty_port_lower_dtr_rts(port);
		if (port->ops && port->ops->shutdown)
			port->ops->shutdown(port);
	}
}

extern "C" {

void tty_port_hangup(struct tty_port *port)
{
	struct tty_struct *tty;

	{
		nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
		port->count = 0;
		tty = port->tty;
		if (tty)
			set_bit(TTY_FLAG_IO_ERROR, &tty->flags);
		port->tty = NULL;
	}
	clear_bit(PORT_IFLAG_ACTIVE, &port->iflags);
	tty_port_shutdown(port, tty);
	tty_kref_put(tty);
	wake_up_interruptible(&port->open_wait);
	wake_up_interruptible(&port->delta_msr_wait);
}
EXPORT_SYMBOL(tty_port_hangup);

void tty_port_tty_hangup(struct tty_port *port, bool check_clocal)
{
	struct tty_struct *tty = tty_port_tty_get(port);

	if (tty && (!check_clocal || !C_CLOCAL(tty)))
		tty_hangup(tty);
	tty_kref_put(tty);
}
EXPORT_SYMBOL_GPL(tty_port_tty_hangup);

void tty_port_tty_wakeup(struct tty_port *port) { port->client_ops->write_wakeup(port); }
EXPORT_SYMBOL_GPL(tty_port_tty_wakeup);

int tty_port_carrier_raised(struct tty_port *port)
{
	if (port->ops == NULL || port->ops->carrier_raised == NULL)
		return 1;
	return port->ops->carrier_raised(port);
}
EXPORT_SYMBOL(tty_port_carrier_raised);

void tty_port_raise_dtr_rts(struct tty_port *port)
{
	if (port->ops && port->ops->dtr_rts)
		port->ops->dtr_rts(port, 1);
}
EXPORT_SYMBOL(tty_port_raise_dtr_rts);

void tty_port_lower_dtr_rts(struct tty_port *port)
{
	if (port->ops && port->ops->dtr_rts)
		port->ops->dtr_rts(port, 0);
}
EXPORT_SYMBOL(tty_port_lower_dtr_rts);

/*
 * Waits, with the per-terminal lock released while asleep, until the line
 * is usable: at once for a non-blocking open or a local line, else until
 * the carrier is present. Returns 0, -ERESTARTSYS (a signal, a hangup, or
 * the port shut down meanwhile), or -EAGAIN in the last two cases when the
 * port asks for hang-up notification.
 */
int tty_port_block_til_ready(struct tty_port *port, struct tty_struct *tty, struct file *filp)
	__no_thread_safety_analysis /* the caller's per-terminal lock is dropped while asleep */
{
	int do_clocal = 0, retval;
	DEFINE_WAIT(wait);

	if (tty_io_error(tty)) {
		set_bit(PORT_IFLAG_ACTIVE, &port->iflags);
		return 0;
	}
	if (filp == NULL || (filp->f_flags & O_NONBLOCK)) {
		if (C_BAUD(tty))
			tty_port_raise_dtr_rts(port);
		set_bit(PORT_IFLAG_ACTIVE, &port->iflags);
		return 0;
	}

	if (C_CLOCAL(tty))
		do_clocal = 1;

	/* Not counted as open while waiting: a close meanwhile is the last one. */
	retval = 0;
	{
		nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
		port->count--;
		port->blocked_open++;
	}

	while (1) {
		if (C_BAUD(tty) && tty_port_initialized(port))
			tty_port_raise_dtr_rts(port);

		prepare_to_wait(&port->open_wait, &wait, TASK_INTERRUPTIBLE);
		if (tty_hung_up_p(filp) || !tty_port_initialized(port)) {
			if (test_bit(ASYNCB_HUP_NOTIFY, &port->flags))
				retval = -EAGAIN;
			else
				retval = -ERESTARTSYS;
			break;
		}
		if (do_clocal || tty_port_carrier_raised(port))
			break;
		if (signal_pending(current)) {
			retval = -ERESTARTSYS;
			break;
		}
		tty_unlock(tty);
		schedule();
		tty_lock(tty);
	}
	finish_wait(&port->open_wait, &wait);

	{
		nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
		/* A hangup set the count to 0 meanwhile. */
		if (!tty_hung_up_p(filp))
			port->count++;
		port->blocked_open--;
	}
	if (retval == 0)
		set_bit(PORT_IFLAG_ACTIVE, &port->iflags);
	return retval;
}
EXPORT_SYMBOL(tty_port_block_til_ready);

} /* extern "C" */

/*
 * The extra drain time at close, in ticks: drain_delay 10-bit character
 * times at the line's rate, at least a tenth of a second, two seconds at
 * 1200 baud or less.
 */
static long tty_port_drain_ticks(struct tty_port *port, struct tty_struct *tty)
{
	unsigned int bps = tty_get_baud_rate(tty);
	long timeout;

	if (bps > 1200) {
		timeout = (HZ * 10 * port->drain_delay) / bps;
		timeout = max_t(long, timeout, HZ / 10);
	} else {
		timeout = 2 * HZ;
	}
	return timeout;
}

extern "C" {

int tty_port_close_start(struct tty_port *port, struct tty_struct *tty, struct file *filp)
{
	if (tty_hung_up_p(filp))
		return 0;

	{
		nv::guard<spinlock_t, nv::irqsave> g(&port->lock);

		if (tty->count == 1 && port->count != 1) {
			printk(KERN_WARNING "%s %s: %s: tty->count = 1 port count = %d\n",
			       tty_driver_name(tty), tty_name(tty), "tty_port_close_start",
			       port->count);
			port->count = 1;
		}
		if (--port->count < 0) {
			printk(KERN_WARNING "%s %s: %s: bad port count (%d)\n",
			       tty_driver_name(tty), tty_name(tty), "tty_port_close_start",
			       port->count);
			port->count = 0;
		}
		if (port->count)
			return 0;
	}

	tty->closing = 1;

	if (tty_port_initialized(port)) {
		/* Output stopped by flow control would never drain: drop it. */
		bool flow_stopped;

		{
			nv::guard<spinlock_t, nv::irqsave> g(&tty->flow_lock);
			flow_stopped = tty->flow_stopped;
		}
		if (flow_stopped)
			tty_driver_flush_buffer(tty);
		if (port->closing_wait != ASYNC_CLOSING_WAIT_NONE)
			tty_wait_until_sent(tty, port->closing_wait);
		if (port->drain_delay)
			schedule_timeout_interruptible(tty_port_drain_ticks(port, tty));
	}
	/* Flush the discipline's input and the flip buffers. */
	tty_ldisc_flush(tty);

	/* The caller shuts the hardware down. */
	return 1;
}
EXPORT_SYMBOL(tty_port_close_start);

void tty_port_close_end(struct tty_port *port, struct tty_struct *tty)
{
	tty_ldisc_flush(tty);
	tty->closing = 0;

	int blocked_open;

	{
		nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
		blocked_open = port->blocked_open;
	}
	if (blocked_open) {
		if (port->close_delay)
			msleep_interruptible(jiffies_to_msecs(port->close_delay));
		wake_up_interruptible(&port->open_wait);
	}
	clear_bit(PORT_IFLAG_ACTIVE, &port->iflags);
}
EXPORT_SYMBOL(tty_port_close_end);

void tty_port_close(struct tty_port *port, struct tty_struct *tty, struct file *filp)
{
	if (tty_port_close_start(port, tty, filp) == 0)
		return;
	tty_port_shutdown(port, tty);
	if (!port->console)
		set_bit(TTY_FLAG_IO_ERROR, &tty->flags);
	tty_port_close_end(port, tty);
	tty_port_tty_set(port, NULL);
}
EXPORT_SYMBOL(tty_port_close);

int tty_port_install(struct tty_port *port, struct tty_driver *driver, struct tty_struct *tty)
{
	tty->port = port;
	return tty_standard_install(driver, tty);
}
EXPORT_SYMBOL_GPL(tty_port_install);

int tty_port_open(struct tty_port *port, struct tty_struct *tty, struct file *filp)
{
	{
		nv::guard<spinlock_t, nv::irq> g(&port->lock);
		++port->count;
	}
	tty_port_tty_set(port, tty);

	/*
	 * The mutex keeps a concurrent hangup from shutting down hardware that
	 * is being brought up. A failed activate leaves count raised: the
	 * close that follows a failed open takes it down again.
	 */
	{
		nv::guard<struct mutex> g(&port->mutex);

		if (!tty_port_initialized(port)) {
			clear_bit(TTY_FLAG_IO_ERROR, &tty->flags);
			if (port->ops && port->ops->activate) {
				int retval = port->ops->activate(port, tty);

				if (retval)
					return retval;
			}
			set_bit(PORT_IFLAG_INITIALIZED, &port->iflags);
		}
	}
	return tty_port_block_til_ready(port, tty, filp);
}
EXPORT_SYMBOL(tty_port_open);

} /* extern "C" */
