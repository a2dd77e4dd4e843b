// SPDX-License-Identifier: GPL-2.0
/*
 * Versatile Express reset, shutdown and reboot: configuration-bus functions
 * whose register 0, written with any value, switches the board off or
 * restarts it. The shutdown function becomes the power-off hook; the reboot
 * function (or, without one, the reset function) the restart handler, and
 * the "active" attribute moves the restart to another function at run time.
 */
#include <norva/atomic.h>
#include <norva/delay.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/kstrtox.h>
#include <norva/notifier.h>
#include <norva/of.h>
#include <norva/of_platform.h>
#include <norva/platform_device.h>
#include <norva/reboot.h>
#include <norva/regmap.h>
#include <norva/sprintf.h>
#include <norva/vexpress.h>

enum vexpress_reset_func {
	FUNC_RESET,	/* board reset */
	FUNC_SHUTDOWN,	/* power off */
	FUNC_REBOOT,	/* restart */
};

extern "C" {

static void vexpress_reset_do(struct device *dev, const char *what)
{
	int err = -ENOENT;
	struct regmap *reg = (struct regmap *)dev_get_drvdata(dev);

	if (reg) {
		err = regmap_write(reg, 0, 0);
		/* The board goes off or restarts shortly after the write. */
		for (int i = 0; !err && i < 1000; i++)
			udelay(1000);
	}
	dev_emerg(dev, "Unable to %s (%d)\n", what, err);
}

static struct device *vexpress_power_off_device;
static atomic_t vexpress_restart_nb_refcnt = ATOMIC_INIT(0);

static void vexpress_power_off(void)
{
	vexpress_reset_do(vexpress_power_off_device, "power off");
}

static struct device *vexpress_restart_device;

static int vexpress_restart(struct notifier_block *self, unsigned long mode, void *cmd)
{
	vexpress_reset_do(vexpress_restart_device, "restart");
	return NOTIFY_DONE;
}

static struct notifier_block vexpress_restart_nb = {
	.notifier_call = vexpress_restart,
	.priority = 128,
};

static ssize_t vexpress_reset_active_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return sprintf(buf, "%d\n", vexpress_restart_device == dev);
}

static ssize_t vexpress_reset_active_store(struct device *dev, struct device_attribute *attr,
					   const char *buf, size_t count)
{
	long value;
	int err = kstrtol(buf, 0, &value);

	if (!err && value)
		vexpress_restart_device = dev;
	return err ? err : (ssize_t)count;
}

static DEVICE_ATTR(active, 0644, vexpress_reset_active_show, vexpress_reset_active_store);

static int _vexpress_register_restart_handler(struct device *dev)
{
	vexpress_restart_device = dev;
	if (atomic_inc_return(&vexpress_restart_nb_refcnt) == 1) {
		int err = register_restart_handler(&vexpress_restart_nb);
		if (err) {
			dev_err(dev, "cannot register restart handler (err=%d)\n", err);
			atomic_dec(&vexpress_restart_nb_refcnt);
			return err;
		}
	}
	(void)device_create_file(dev, &dev_attr_active);
	return 0;
}

static const struct of_device_id vexpress_reset_of_match[] = {
	{.compatible = "arm,vexpress-reset", .data = (void *)FUNC_RESET},
	{.compatible = "arm,vexpress-shutdown", .data = (void *)FUNC_SHUTDOWN},
	{.compatible = "arm,vexpress-reboot", .data = (void *)FUNC_REBOOT},
	{},
};

static int vexpress_reset_probe(struct platform_device *pdev)
{
	const struct of_device_id *match = of_match_device(vexpress_reset_of_match, &pdev->dev);
	if (!match)
		return -EINVAL;

	struct regmap *regmap = devm_regmap_init_vexpress_config(&pdev->dev);
	if (IS_ERR(regmap))
		return PTR_ERR(regmap);
	dev_set_drvdata(&pdev->dev, regmap);

	switch ((enum vexpress_reset_func)(uintptr_t)match->data) {
	case FUNC_SHUTDOWN:
		vexpress_power_off_device = &pdev->dev;
		pm_power_off = vexpress_power_off;
		return 0;
	case FUNC_RESET:
		if (!vexpress_restart_device)
			return _vexpress_register_restart_handler(&pdev->dev);
		return 0;
	case FUNC_REBOOT:
		return _vexpress_register_restart_handler(&pdev->dev);
	}
	return 0;
}

static struct platform_driver vexpress_reset_driver = {
	.probe = vexpress_reset_probe,
	.driver =
		{
			.name = "vexpress-reset",
			.suppress_bind_attrs = true,
			.of_match_table = vexpress_reset_of_match,
		},
};

static int __init vexpress_reset_init(void)
{
	return platform_driver_register(&vexpress_reset_driver);
}
device_initcall(vexpress_reset_init);

} /* extern "C" */
