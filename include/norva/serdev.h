/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The serial-device bus: a UART port used as a "controller" whose
 * device-tree child is the one "device" a kernel driver talks to (open,
 * line settings, writes, received bytes through callbacks), instead of a
 * terminal node for user space. The terminal-port controller makes any
 * tty_port such a controller.
 */
#ifndef _NORVA_SERDEV_H
#define _NORVA_SERDEV_H

#include <norva/completion.h>
#include <norva/compiler.h>
#include <norva/device.h>
#include <norva/mutex.h>
#include <norva/types.h>

struct serdev_controller;
struct serdev_device;
struct tty_driver;
struct tty_port;

enum serdev_parity {
	SERDEV_PARITY_NONE,
	SERDEV_PARITY_EVEN,
	SERDEV_PARITY_ODD,
};

struct serdev_device_ops {
	int (*receive_buf)(struct serdev_device *serdev, const unsigned char *buf, size_t count);
	void (*write_wakeup)(struct serdev_device *serdev);
};

struct serdev_device {
	struct device dev;
	int nr; /* always 0: one device per controller */
	struct serdev_controller *ctrl;
	const struct serdev_device_ops *ops;
	struct completion write_comp; /* completed by serdev_device_write_wakeup */
	struct mutex write_lock;      /* serialises serdev_device_write */
};

struct serdev_device_driver {
	struct device_driver driver;
	int (*probe)(struct serdev_device *serdev);
	void (*remove)(struct serdev_device *serdev);
};

struct serdev_controller_ops {
	int (*write_buf)(struct serdev_controller *ctrl, const unsigned char *buf, size_t count);
	void (*write_flush)(struct serdev_controller *ctrl);
	int (*write_room)(struct serdev_controller *ctrl);
	int (*open)(struct serdev_controller *ctrl);
	void (*close)(struct serdev_controller *ctrl);
	void (*set_flow_control)(struct serdev_controller *ctrl, bool enable);
	int (*set_parity)(struct serdev_controller *ctrl, enum serdev_parity parity);
	unsigned int (*set_baudrate)(struct serdev_controller *ctrl, unsigned int speed);
	void (*wait_until_sent)(struct serdev_controller *ctrl, long timeout);
	int (*get_tiocm)(struct serdev_controller *ctrl);
	int (*set_tiocm)(struct serdev_controller *ctrl, unsigned int set, unsigned int clear);
};

struct serdev_controller {
	struct device dev; /* "serial%d"; driver data is the private area behind it */
	unsigned int nr;
	struct serdev_device *serdev;
	const struct serdev_controller_ops *ops;
};

static inline struct serdev_device *to_serdev_device(struct device *d)
{
	return container_of(d, struct serdev_device, dev);
}

static inline struct serdev_device_driver *to_serdev_device_driver(struct device_driver *d)
{
	return container_of(d, struct serdev_device_driver, driver);
}

static inline struct serdev_controller *to_serdev_controller(struct device *d)
{
	return container_of(d, struct serdev_controller, dev);
}

static inline void *serdev_controller_get_drvdata(const struct serdev_controller *ctrl)
{
	return ctrl ? dev_get_drvdata(&ctrl->dev) : nullptr;
}

static inline void serdev_device_set_client_ops(struct serdev_device *serdev,
						const struct serdev_device_ops *ops)
{
	serdev->ops = ops;
}

/* What a controller reports to its device. */
static inline int serdev_controller_receive_buf(struct serdev_controller *ctrl,
						const unsigned char *data, size_t count)
{
	if (!ctrl || !ctrl->serdev || !ctrl->serdev->ops || !ctrl->serdev->ops->receive_buf)
		return 0;
	return ctrl->serdev->ops->receive_buf(ctrl->serdev, data, count);
}

static inline void serdev_controller_write_wakeup(struct serdev_controller *ctrl)
{
	if (!ctrl || !ctrl->serdev || !ctrl->serdev->ops || !ctrl->serdev->ops->write_wakeup)
		return;
	ctrl->serdev->ops->write_wakeup(ctrl->serdev);
}

__BEGIN_DECLS
extern struct bus_type serdev_bus_type;

int serdev_device_open(struct serdev_device *serdev);
void serdev_device_close(struct serdev_device *serdev);
int devm_serdev_device_open(struct device *dev, struct serdev_device *serdev);
int serdev_device_write_buf(struct serdev_device *serdev, const unsigned char *buf, size_t count);
/* 0 once all is written; -ETIMEDOUT with bytes left; -EINVAL without the means to wait. */
int serdev_device_write(struct serdev_device *serdev, const unsigned char *buf, size_t count,
			long timeout);
void serdev_device_write_wakeup(struct serdev_device *serdev);
void serdev_device_write_flush(struct serdev_device *serdev);
int serdev_device_write_room(struct serdev_device *serdev);
unsigned int serdev_device_set_baudrate(struct serdev_device *serdev, unsigned int speed);
void serdev_device_set_flow_control(struct serdev_device *serdev, bool enable);
int serdev_device_set_parity(struct serdev_device *serdev, enum serdev_parity parity);
void serdev_device_wait_until_sent(struct serdev_device *serdev, long timeout);
int serdev_device_get_tiocm(struct serdev_device *serdev);
int serdev_device_set_tiocm(struct serdev_device *serdev, int set, int clear);

struct serdev_device *serdev_device_alloc(struct serdev_controller *ctrl);
int serdev_device_add(struct serdev_device *serdev);
void serdev_device_remove(struct serdev_device *serdev);
struct serdev_controller *serdev_controller_alloc(struct device *parent, size_t size);
int serdev_controller_add(struct serdev_controller *ctrl);
void serdev_controller_remove(struct serdev_controller *ctrl);
int __serdev_device_driver_register(struct serdev_device_driver *sdrv, struct module *owner);
void serdev_device_driver_unregister(struct serdev_device_driver *sdrv);

/*
 * The terminal-port controller: offers the line to the bus and gives the
 * controller's device, -ENODEV when the parent describes no bus device
 * (register a terminal node instead), or another error pointer.
 */
struct device *serdev_tty_port_register(struct tty_port *port, struct device *parent,
					struct tty_driver *drv, int idx);
/* Removes the port's controller: 0, or -ENODEV when the port is none. */
int serdev_tty_port_unregister(struct tty_port *port);
__END_DECLS

static inline void serdev_device_put(struct serdev_device *serdev)
{
	if (serdev)
		put_device(&serdev->dev);
}

static inline void serdev_controller_put(struct serdev_controller *ctrl)
{
	if (ctrl)
		put_device(&ctrl->dev);
}

#endif /* _NORVA_SERDEV_H */
