// SPDX-License-Identifier: GPL-2.0
/*
 * The Versatile Express system-configuration bridge: a configuration
 * transaction writes the data, clears the status, starts the command in the
 * control register and polls the status for completion. Each function of
 * the configuration bus becomes a register map whose register i is the
 * function's i-th (function, device) pair.
 */
#include <norva/bug.h>
#include <norva/delay.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/io.h>
#include <norva/irqflags.h>
#include <norva/jiffies.h>
#include <norva/list.h>
#include <norva/of.h>
#include <norva/platform_device.h>
#include <norva/regmap.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/slab.h>
#include <norva/vexpress.h>

#define SYS_CFGDATA 0x0

#define SYS_CFGCTRL 0x4
#define SYS_CFGCTRL_START (1u << 31)
#define SYS_CFGCTRL_WRITE (1u << 30)
#define SYS_CFGCTRL_DCC(n) (((n) & 0xfu) << 26)
#define SYS_CFGCTRL_FUNC(n) (((n) & 0x3fu) << 20)
#define SYS_CFGCTRL_SITE(n) (((n) & 0x3u) << 16)
#define SYS_CFGCTRL_POSITION(n) (((n) & 0xfu) << 12)
#define SYS_CFGCTRL_DEVICE(n) (((n) & 0xfffu) << 0)

#define SYS_CFGSTAT 0x8
#define SYS_CFGSTAT_ERR (1u << 1)
#define SYS_CFGSTAT_COMPLETE (1u << 0)

struct vexpress_syscfg {
	struct device *dev;
	u8 __iomem *base;
	struct list_head funcs;
};

struct vexpress_syscfg_func {
	struct list_head list;
	struct vexpress_syscfg *syscfg;
	struct regmap *regmap;
	int num_templates;
	u32 template_[]; /* command words, one per register of the map */
};

extern "C" {

static int vexpress_syscfg_exec(struct vexpress_syscfg_func *func, int index, bool write, u32 *data)
{
	struct vexpress_syscfg *syscfg = func->syscfg;

	if (WARN_ON(index >= func->num_templates))
		return -EINVAL;
	u32 command = readl(syscfg->base + SYS_CFGCTRL);
	if (WARN_ON(command & SYS_CFGCTRL_START))
		return -EBUSY;

	command = func->template_[index] | SYS_CFGCTRL_START | (write ? SYS_CFGCTRL_WRITE : 0);
	if (!write)
		*data = 0xdeadbeef; /* a canary: a read that never lands shows */
	writel(*data, syscfg->base + SYS_CFGDATA);
	writel(0, syscfg->base + SYS_CFGSTAT);
	writel(command, syscfg->base + SYS_CFGCTRL);
	mb();

	/* The wait between polls shrinks from 100 to 20 us. */
	int tries = 100;
	long timeout = 100;
	u32 status;
	do {
		if (!irqs_disabled()) {
			set_current_state(TASK_INTERRUPTIBLE);
			schedule_timeout(usecs_to_jiffies(timeout));
			if (signal_pending(current))
				return -EINTR;
		} else {
			udelay(timeout);
		}
		status = readl(syscfg->base + SYS_CFGSTAT);
		if (status & SYS_CFGSTAT_ERR)
			return -EFAULT;
		if (timeout > 20)
			timeout -= 20;
	} while (--tries && !(status & SYS_CFGSTAT_COMPLETE));
	if (WARN_ON_ONCE(!tries))
		return -ETIMEDOUT;

	if (!write)
		*data = readl(syscfg->base + SYS_CFGDATA);
	return 0;
}

static int vexpress_syscfg_read(void *context, unsigned int index, unsigned int *val)
{
	struct vexpress_syscfg_func *func = (struct vexpress_syscfg_func *)context;
	u32 data;
	int err = vexpress_syscfg_exec(func, index, false, &data);
	if (!err)
		*val = data;
	return err;
}

static int vexpress_syscfg_write(void *context, unsigned int index, unsigned int val)
{
	struct vexpress_syscfg_func *func = (struct vexpress_syscfg_func *)context;
	u32 data = val;
	return vexpress_syscfg_exec(func, index, true, &data);
}

static struct regmap_config vexpress_syscfg_regmap_config = {
	.reg_bits = 32,
	.val_bits = 32,
	.reg_read = vexpress_syscfg_read,
	.reg_write = vexpress_syscfg_write,
	.lock = vexpress_config_lock,
	.unlock = vexpress_config_unlock,
};

static struct regmap *vexpress_syscfg_regmap_init(struct device *dev, void *context)
{
	struct vexpress_syscfg *syscfg = (struct vexpress_syscfg *)context;
	u32 site, position, dcc;

	int err = vexpress_config_get_topo(dev->of_node, &site, &position, &dcc);
	if (err)
		return (struct regmap *)ERR_PTR(err);

	int len;
	const __be32 *val = (const __be32 *)of_get_property(dev->of_node, "arm,vexpress-sysreg,func", &len);
	if (!val || len < 8)
		return (struct regmap *)ERR_PTR(-EINVAL);
	int num = len / 8;

	/* An energy meter's one pair names two registers: the counter's two halves. */
	u32 energy_quirk[4];
	if (num == 1 && of_device_is_compatible(dev->of_node, "arm,vexpress-energy")) {
		num = 2;
		energy_quirk[0] = val[0];
		energy_quirk[1] = val[1];
		energy_quirk[2] = val[0];
		energy_quirk[3] = __builtin_bswap32(__builtin_bswap32(val[1]) + 1);
		val = energy_quirk;
	}

	struct vexpress_syscfg_func *func = (struct vexpress_syscfg_func *)kzalloc(
		sizeof(*func) + num * sizeof(func->template_[0]), GFP_KERNEL);
	if (!func)
		return (struct regmap *)ERR_PTR(-ENOMEM);
	func->syscfg = syscfg;
	func->num_templates = num;
	for (int i = 0; i < num; i++) {
		u32 function = __builtin_bswap32(val[2 * i]);
		u32 device = __builtin_bswap32(val[2 * i + 1]);
		func->template_[i] = SYS_CFGCTRL_DCC(dcc) | SYS_CFGCTRL_FUNC(function) |
				     SYS_CFGCTRL_SITE(site) | SYS_CFGCTRL_POSITION(position) |
				     SYS_CFGCTRL_DEVICE(device);
	}

	vexpress_syscfg_regmap_config.max_register = num - 1;
	func->regmap = regmap_init(dev, nullptr, func, &vexpress_syscfg_regmap_config);
	if (IS_ERR(func->regmap)) {
		struct regmap *map = func->regmap;
		kfree(func);
		return map;
	}
	list_add(&func->list, &syscfg->funcs);
	return func->regmap;
}

static void vexpress_syscfg_regmap_exit(struct regmap *regmap, void *context)
{
	struct vexpress_syscfg *syscfg = (struct vexpress_syscfg *)context;
	struct vexpress_syscfg_func *func, *tmp;

	regmap_exit(regmap);
	list_for_each_entry_safe(func, tmp, &syscfg->funcs, list) {
		if (func->regmap == regmap) {
			list_del(&func->list);
			kfree(func);
			break;
		}
	}
}

static const struct vexpress_config_bridge_ops vexpress_syscfg_bridge_ops = {
	.regmap_init = vexpress_syscfg_regmap_init,
	.regmap_exit = vexpress_syscfg_regmap_exit,
};

static int vexpress_syscfg_probe(struct platform_device *pdev)
{
	struct vexpress_syscfg *syscfg =
		(struct vexpress_syscfg *)devm_kzalloc(&pdev->dev, sizeof(*syscfg), GFP_KERNEL);
	if (!syscfg)
		return -ENOMEM;
	syscfg->dev = &pdev->dev;
	INIT_LIST_HEAD(&syscfg->funcs);

	struct resource *res = platform_get_resource(pdev, IORESOURCE_MEM, 0);
	syscfg->base = (u8 __iomem *)devm_ioremap_resource(&pdev->dev, res);
	if (IS_ERR(syscfg->base))
		return PTR_ERR(syscfg->base);

	/* The bridge stands for the system registers, whose node the config bus names. */
	struct device *bridge =
		vexpress_config_bridge_register(pdev->dev.parent, &vexpress_syscfg_bridge_ops, syscfg);
	return PTR_ERR_OR_ZERO(bridge);
}

static const struct platform_device_id vexpress_syscfg_id_table[] = {
	{"vexpress-syscfg", 0},
	{},
};

static struct platform_driver vexpress_syscfg_driver = {
	.probe = vexpress_syscfg_probe,
	.driver = {.name = "vexpress-syscfg"},
	.id_table = vexpress_syscfg_id_table,
};

static int __init vexpress_syscfg_init(void)
{
	return platform_driver_register(&vexpress_syscfg_driver);
}
core_initcall(vexpress_syscfg_init);

} /* extern "C" */
