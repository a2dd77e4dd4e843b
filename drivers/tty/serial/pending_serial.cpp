// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-ins for services of other subsystems that are not in the tree yet
 * (see pending_serial.h); each answers as the absent service does.
 */
#include <norva/amba/bus.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/platform_device.h>
#include <norva/printk.h>
#include <norva/sprintf.h>
#include <norva/tty.h>
#include <norva/tty_flip.h>

#include "pending_serial.h"

int device_property_read_u32_array(struct device *dev, const char *propname, u32 *val,
				   size_t nval)
{
	return -ENOSYS;
}

bool device_property_present(struct device *dev, const char *propname)
{
	return false;
}

int device_set_wakeup_capable(struct device *dev, bool capable)
{
	return -ENOSYS;
}

bool device_may_wakeup(struct device *dev)
{
	return false;
}

int enable_irq_wake(unsigned int irq)
{
	return -ENOSYS;
}

int disable_irq_wake(unsigned int irq)
{
	return -ENOSYS;
}

bool irqd_is_wakeup_set(struct irq_data *d)
{
	return false;
}

bool of_console_check(struct device_node *dn, char *name, int index)
{
	return false;
}

int of_alias_get_id(struct device_node *np, const char *stem)
{
	return -ENODEV;
}

int pinctrl_pm_select_default_state(struct device *dev)
{
	return -ENODEV;
}

int pinctrl_pm_select_sleep_state(struct device *dev)
{
	return -ENODEV;
}

void handle_sysrq(int key)
{
}

/*
 * The TTY core, its ports and flip buffers, and the terminal settings
 * helpers: no TTY driver can be made, so no serial line exists.
 */
struct ktermios tty_std_termios;

struct tty_driver *__tty_alloc_driver(unsigned int lines, struct module *owner,
				      unsigned long flags)
{
	return (struct tty_driver *)ERR_PTR(-ENOSYS);
}

void tty_set_operations(struct tty_driver *driver, const struct tty_operations *op)
{
}

int tty_register_driver(struct tty_driver *driver)
{
	return -ENOSYS;
}

int tty_unregister_driver(struct tty_driver *driver)
{
	return -ENOSYS;
}

void tty_driver_kref_put(struct tty_driver *driver)
{
}

int tty_standard_install(struct tty_driver *driver, struct tty_struct *tty)
{
	return -ENOSYS;
}

void tty_kref_put(struct tty_struct *tty)
{
}

void tty_hangup(struct tty_struct *tty)
{
}

void tty_vhangup(struct tty_struct *tty)
{
}

void do_SAK(struct tty_struct *tty)
{
}

const char *tty_name(const struct tty_struct *tty)
{
	return "NULL tty";
}

struct tty_ldisc *tty_ldisc_ref(struct tty_struct *tty)
{
	return nullptr;
}

void tty_ldisc_deref(struct tty_ldisc *ld)
{
}

speed_t tty_termios_baud_rate(const struct ktermios *termios)
{
	return 0;
}

void tty_termios_encode_baud_rate(struct ktermios *termios, speed_t ibaud, speed_t obaud)
{
}

void tty_port_init(struct tty_port *port)
{
}

void tty_port_destroy(struct tty_port *port)
{
}

void tty_port_link_device(struct tty_port *port, struct tty_driver *driver, unsigned index)
{
}

struct device *tty_port_register_device_attr_serdev(struct tty_port *port,
						    struct tty_driver *driver, unsigned index,
						    struct device *device, void *drvdata,
						    const struct attribute_group **attr_grp)
{
	return (struct device *)ERR_PTR(-ENOSYS);
}

void tty_port_unregister_device(struct tty_port *port, struct tty_driver *driver, unsigned index)
{
}

int tty_port_open(struct tty_port *port, struct tty_struct *tty, struct file *filp)
{
	return -ENOSYS;
}

void tty_port_close(struct tty_port *port, struct tty_struct *tty, struct file *filp)
{
}

void tty_port_tty_wakeup(struct tty_port *port)
{
}

struct tty_struct *tty_port_tty_get(struct tty_port *port)
{
	return nullptr;
}

void tty_port_tty_set(struct tty_port *port, struct tty_struct *tty)
{
}

int __tty_insert_flip_char(struct tty_port *port, unsigned char ch, char flag)
{
	return 0;
}

void tty_flip_buffer_push(struct tty_port *port)
{
}

/* The device model: no driver registers, so no device is probed. */
int amba_driver_register(struct amba_driver *drv)
{
	return -ENOSYS;
}

int __platform_driver_register(struct platform_driver *drv, struct module *owner)
{
	return -ENOSYS;
}

struct resource *platform_get_resource(struct platform_device *dev, unsigned int type,
				       unsigned int num)
{
	return nullptr;
}

int platform_get_irq(struct platform_device *dev, unsigned int num)
{
	return -ENOSYS;
}

void *devm_kmalloc(struct device *dev, size_t size, gfp_t gfp)
{
	return nullptr;
}

void __iomem *devm_ioremap_resource(struct device *dev, const struct resource *res)
{
	return (void __iomem *)ERR_PTR(-ENOSYS);
}

struct device *device_find_child(struct device *parent, void *data,
				 int (*match)(struct device *dev, void *data))
{
	return nullptr;
}

void put_device(struct device *dev)
{
}

/* Device messages: the text, after the device's name. */
static void pending_dev_printk(const char *level, const struct device *dev, const char *fmt,
			       va_list args)
{
	struct va_format vaf = {fmt, &args};

	printk("%s%s: %pV", level, dev ? dev_name(dev) : "(NULL device *)", &vaf);
}

#define PENDING_DEV_PRINTK(func, level)                                   \
	void func(const struct device *dev, const char *fmt, ...)         \
	{                                                                 \
		va_list args;                                             \
		va_start(args, fmt);                                      \
		pending_dev_printk(level, dev, fmt, args);                \
		va_end(args);                                             \
	}

PENDING_DEV_PRINTK(_dev_alert, KERN_ALERT)
PENDING_DEV_PRINTK(_dev_err, KERN_ERR)
PENDING_DEV_PRINTK(_dev_warn, KERN_WARNING)
PENDING_DEV_PRINTK(_dev_notice, KERN_NOTICE)
