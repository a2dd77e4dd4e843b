// SPDX-License-Identifier: GPL-2.0
/*
 * The terminal-port controller of the serial-device bus: a tty_port whose
 * device-tree node has a client device is driven by the client through
 * the port's TTY driver, and its received bytes go to the client instead
 * of a line discipline. The line is opened with tty_kopen, which marks it
 * as held by the kernel, so no user open can share it.
 */
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kdev_t.h>
#include <norva/poll.h>
#include <norva/serdev.h>
#include <norva/tty.h>
#include <norva/tty_driver.h>
#include <norva/tty_port.h>

#define SERPORT_ACTIVE 1

struct serport {
	struct tty_port *port;
	struct tty_struct *tty;
	struct tty_driver *tty_drv;
	int tty_idx;
	unsigned long flags; /* SERPORT_ACTIVE: open and set up */
};

static struct serport *ctrl_serport(struct serdev_controller *ctrl)
{
	return static_cast<struct serport *>(serdev_controller_get_drvdata(ctrl));
}

/* Received bytes go to the client while the port is open; what it leaves stays queued. */
static int ttyport_receive_buf(struct tty_port *port, const unsigned char *cp, const char *fp,
			       size_t count)
{
	auto *ctrl = static_cast<struct serdev_controller *>(port->client_data);
	struct serport *serport = ctrl_serport(ctrl);

	if (!test_bit(SERPORT_ACTIVE, &serport->flags))
		return 0;

	int ret = serdev_controller_receive_buf(ctrl, cp, count);
	if (ret < 0 || (size_t)ret > count) {
		WARN_ONCE(1, "%s %s: receive_buf returns %d (count = %zu)\n",
			  dev_name(&ctrl->dev), ctrl->serdev ? dev_name(&ctrl->serdev->dev) : "-",
			  ret, count);
		ret = ret < 0 ? 0 : (int)count;
	}
	return ret;
}

static void ttyport_write_wakeup(struct tty_port *port)
{
	auto *ctrl = static_cast<struct serdev_controller *>(port->client_data);
	struct serport *serport = ctrl_serport(ctrl);
	struct tty_struct *tty = tty_port_tty_get(port);

	if (!tty)
		return;
	if (test_and_clear_bit(TTY_FLAG_WRITE_WAKEUP, &tty->flags) &&
	    test_bit(SERPORT_ACTIVE, &serport->flags))
		serdev_controller_write_wakeup(ctrl);
	/* tty_wait_until_sent waits here too. */
	wake_up_interruptible_poll(&tty->write_wait, EPOLLOUT);
	tty_kref_put(tty);
}

static const struct tty_port_client_operations client_ops = {
	.receive_buf = ttyport_receive_buf,
	.write_wakeup = ttyport_write_wakeup,
};

static int ttyport_write_buf(struct serdev_controller *ctrl, const unsigned char *data, size_t len)
{
	struct serport *serport = ctrl_serport(ctrl);
	struct tty_struct *tty = serport->tty;

	if (!test_bit(SERPORT_ACTIVE, &serport->flags))
		return 0;
	set_bit(TTY_FLAG_WRITE_WAKEUP, &tty->flags);
	return tty->ops->write(serport->tty, data, (int)len);
}

static void ttyport_write_flush(struct serdev_controller *ctrl)
{
	tty_driver_flush_buffer(ctrl_serport(ctrl)->tty);
}

static int ttyport_write_room(struct serdev_controller *ctrl)
{
	return tty_write_room(ctrl_serport(ctrl)->tty);
}

static int ttyport_open(struct serdev_controller *ctrl) __no_thread_safety_analysis
{
	struct serport *serport = ctrl_serport(ctrl);
	dev_t devt = MKDEV(serport->tty_drv->major, serport->tty_drv->minor_start) +
		     (dev_t)serport->tty_idx;

	/* Comes back locked. */
	struct tty_struct *tty = tty_kopen(devt);
	if (IS_ERR(tty))
		return (int)PTR_ERR(tty);
	serport->tty = tty;

	int ret = -ENODEV;
	if (!tty->ops->open || !tty->ops->close)
		goto err_unlock;

	ret = tty->ops->open(serport->tty, nullptr);
	if (ret)
		goto err_close;
	tty_unlock(serport->tty);

	{
		/* A known line: raw, 8N1, RTS/CTS, and carrier loss never hangs it up. */
		struct ktermios ktermios = tty->termios;

		ktermios.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
		ktermios.c_oflag &= ~OPOST;
		ktermios.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
		ktermios.c_cflag &= ~(CSIZE | PARENB);
		ktermios.c_cflag |= CS8;
		ktermios.c_cflag |= CRTSCTS;
		ktermios.c_cflag |= CLOCAL;
		tty_set_termios(tty, &ktermios);
	}
	set_bit(SERPORT_ACTIVE, &serport->flags);
	return 0;

err_close:
	tty->ops->close(tty, nullptr);
err_unlock:
	tty_unlock(tty);
	tty_kclose(tty);
	return ret;
}

static void ttyport_close(struct serdev_controller *ctrl)
{
	struct serport *serport = ctrl_serport(ctrl);
	struct tty_struct *tty = serport->tty;

	clear_bit(SERPORT_ACTIVE, &serport->flags);

	tty_lock(tty);
	if (tty->ops->close)
		tty->ops->close(tty, nullptr);
	tty_unlock(tty);

	tty_kclose(tty);
}

static unsigned int ttyport_set_baudrate(struct serdev_controller *ctrl, unsigned int speed)
{
	struct tty_struct *tty = ctrl_serport(ctrl)->tty;
	struct ktermios ktermios = tty->termios;

	ktermios.c_cflag &= ~CBAUD;
	tty_termios_encode_baud_rate(&ktermios, speed, speed);
	tty_set_termios(tty, &ktermios);
	return ktermios.c_ospeed;
}

static void ttyport_set_flow_control(struct serdev_controller *ctrl, bool enable)
{
	struct tty_struct *tty = ctrl_serport(ctrl)->tty;
	struct ktermios ktermios = tty->termios;

	if (enable)
		ktermios.c_cflag |= CRTSCTS;
	else
		ktermios.c_cflag &= ~CRTSCTS;
	tty_set_termios(tty, &ktermios);
}

static int ttyport_set_parity(struct serdev_controller *ctrl, enum serdev_parity parity)
{
	struct tty_struct *tty = ctrl_serport(ctrl)->tty;
	struct ktermios ktermios = tty->termios;

	ktermios.c_cflag &= ~(PARENB | PARODD | CMSPAR);
	if (parity != SERDEV_PARITY_NONE) {
		ktermios.c_cflag |= PARENB;
		if (parity == SERDEV_PARITY_ODD)
			ktermios.c_cflag |= PARODD;
	}
	tty_set_termios(tty, &ktermios);

	/* The hardware may not have taken it. */
	if ((tty->termios.c_cflag & (PARENB | PARODD | CMSPAR)) !=
	    (ktermios.c_cflag & (PARENB | PARODD | CMSPAR)))
		return -EINVAL;
	return 0;
}

static void ttyport_wait_until_sent(struct serdev_controller *ctrl, long timeout)
{
	tty_wait_until_sent(ctrl_serport(ctrl)->tty, timeout);
}

static int ttyport_get_tiocm(struct serdev_controller *ctrl)
{
	struct tty_struct *tty = ctrl_serport(ctrl)->tty;

	if (!tty->ops->tiocmget)
		return -ENOTSUPP;
	return tty->ops->tiocmget(tty);
}

static int ttyport_set_tiocm(struct serdev_controller *ctrl, unsigned int set, unsigned int clear)
{
	struct tty_struct *tty = ctrl_serport(ctrl)->tty;

	if (!tty->ops->tiocmset)
		return -ENOTSUPP;
	return tty->ops->tiocmset(tty, set, clear);
}

static const struct serdev_controller_ops ctrl_ops = {
	.write_buf = ttyport_write_buf,
	.write_flush = ttyport_write_flush,
	.write_room = ttyport_write_room,
	.open = ttyport_open,
	.close = ttyport_close,
	.set_flow_control = ttyport_set_flow_control,
	.set_parity = ttyport_set_parity,
	.set_baudrate = ttyport_set_baudrate,
	.wait_until_sent = ttyport_wait_until_sent,
	.get_tiocm = ttyport_get_tiocm,
	.set_tiocm = ttyport_set_tiocm,
};

extern "C" {

struct device *serdev_tty_port_register(struct tty_port *port, struct device *parent,
					struct tty_driver *drv, int idx)
{
	if (!port || !drv || !parent)
		return (struct device *)ERR_PTR(-ENODEV);

	struct serdev_controller *ctrl = serdev_controller_alloc(parent, sizeof(struct serport));
	if (!ctrl)
		return (struct device *)ERR_PTR(-ENOMEM);
	struct serport *serport = ctrl_serport(ctrl);

	serport->port = port;
	serport->tty_idx = idx;
	serport->tty_drv = drv;
	ctrl->ops = &ctrl_ops;

	port->client_ops = &client_ops;
	port->client_data = ctrl;

	int ret = serdev_controller_add(ctrl);
	if (ret) {
		/* Without a client the port is an ordinary terminal again. */
		port->client_data = nullptr;
		port->client_ops = &tty_port_default_client_ops;
		serdev_controller_put(ctrl);
		return (struct device *)ERR_PTR(ret);
	}
	dev_info(&ctrl->dev, "tty port %s%d registered\n", drv->name, idx);
	return &ctrl->dev;
}

int serdev_tty_port_unregister(struct tty_port *port)
{
	auto *ctrl = static_cast<struct serdev_controller *>(port->client_data);

	if (!ctrl)
		return -ENODEV;
	serdev_controller_remove(ctrl);
	port->client_data = nullptr;
	port->client_ops = &tty_port_default_client_ops;
	serdev_controller_put(ctrl);
	return 0;
}

} /* extern "C" */
