// SPDX-License-Identifier: GPL-2.0
/*
 * The Versatile Express motherboard system registers: the block tells which
 * daughterboard site the kernel runs on (the configuration bus's master
 * site), checks the board number against the device tree, and carries the
 * system-configuration bridge as a child device over its window at 0xa0.
 */
#include <norva/bug.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/io.h>
#include <norva/ioport.h>
#include <norva/of.h>
#include <norva/of_platform.h>
#include <norva/platform_device.h>
#include <norva/vexpress.h>

#define SYS_MISC 0x60
#define SYS_MISC_MASTERSITE (1u << 14)

#define SYS_PROCID0 0x84
#define SYS_PROCID1 0x88
#define SYS_HBI_MASK 0xfff

/* The configuration bridge's registers: data, control and status. */
#define SYS_CFG_START 0xa0
#define SYS_CFG_END 0xab

extern "C" {

static int vexpress_sysreg_add_syscfg(struct platform_device *pdev, const struct resource *mem)
{
	struct resource res = {};
	res.start = mem->start + SYS_CFG_START;
	res.end = mem->start + SYS_CFG_END;
	res.flags = IORESOURCE_MEM;

	struct platform_device *cell = platform_device_alloc("vexpress-syscfg", PLATFORM_DEVID_AUTO);
	if (!cell)
		return -ENOMEM;
	cell->dev.parent = &pdev->dev;
	int err = platform_device_add_resources(cell, &res, 1);
	if (!err)
		err = platform_device_add(cell);
	if (err)
		platform_device_put(cell);
	return err;
}

static int vexpress_sysreg_probe(struct platform_device *pdev)
{
	struct resource *mem = platform_get_resource(pdev, IORESOURCE_MEM, 0);
	if (!mem)
		return -EINVAL;
	/* Mapped without claiming the region: the child devices claim their windows in it. */
	u8 __iomem *base = (u8 __iomem *)devm_ioremap(&pdev->dev, mem->start, resource_size(mem));
	if (!base)
		return -ENOMEM;

	u32 master = readl(base + SYS_MISC) & SYS_MISC_MASTERSITE ? VEXPRESS_SITE_DB2 : VEXPRESS_SITE_DB1;
	vexpress_config_set_master(master);

	u32 dt_hbi;
	if (of_property_read_u32(of_root, "arm,hbi", &dt_hbi) == 0) {
		u32 id = readl(base + (master == VEXPRESS_SITE_DB1 ? SYS_PROCID0 : SYS_PROCID1));
		u32 hw_hbi = id & SYS_HBI_MASK;
		if (WARN_ON(dt_hbi != hw_hbi))
			dev_warn(&pdev->dev, "DT HBI (%x) is not matching hardware (%x)!\n", dt_hbi, hw_hbi);
	}

	return vexpress_sysreg_add_syscfg(pdev, mem);
}

static const struct of_device_id vexpress_sysreg_match[] = {
	{.compatible = "arm,vexpress-sysreg"},
	{},
};

static struct platform_driver vexpress_sysreg_driver = {
	.probe = vexpress_sysreg_probe,
	.driver =
		{
			.name = "vexpress-sysreg",
			.suppress_bind_attrs = true,
			.of_match_table = vexpress_sysreg_match,
		},
};

static int __init vexpress_sysreg_init(void)
{
	struct device_node *node;
	const struct of_device_id *match;

	/* The block is needed before ordinary device population: create its device now. */
	for_each_matching_node_and_match(node, vexpress_sysreg_match, &match)
		of_platform_device_create(node, nullptr, nullptr);

	return platform_driver_register(&vexpress_sysreg_driver);
}
core_initcall(vexpress_sysreg_init);

} /* extern "C" */
