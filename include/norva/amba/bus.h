/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The AMBA bus: ARM PrimeCell and CoreSight peripherals, identified by the
 * peripheral ID in the ID registers at the end of their register window and
 * bound to drivers by masked comparison of that ID.
 */
#ifndef _NORVA_AMBA_BUS_H
#define _NORVA_AMBA_BUS_H

#include <norva/device.h>
#include <norva/init.h>
#include <norva/mod_devicetable.h>

#define AMBA_NR_IRQS 9
#define AMBA_CID 0xb105f00d /* component ID of a PrimeCell */
#define CORESIGHT_CID 0xb105900d

struct clk;

struct amba_device {
	struct device dev;
	struct resource res;
	struct clk *pclk;
	unsigned int periphid; /* 0: read from the ID registers */
	unsigned int irq[AMBA_NR_IRQS];
	char *driver_override;
};

struct amba_driver {
	struct device_driver drv;
	int (*probe)(struct amba_device *, const struct amba_id *);
	int (*remove)(struct amba_device *);
	void (*shutdown)(struct amba_device *);
	const struct amba_id *id_table;
};

/* Parts of the peripheral ID. */
#define AMBA_CONFIG_BITS(a) (((a) >> 24) & 0xff)
#define AMBA_REV_BITS(a) (((a) >> 20) & 0x0f)
#define AMBA_MANF_BITS(a) (((a) >> 12) & 0xff)
#define AMBA_PART_BITS(a) ((a) & 0xfff)

#define amba_config(d) AMBA_CONFIG_BITS((d)->periphid)
#define amba_rev(d) AMBA_REV_BITS((d)->periphid)
#define amba_manf(d) AMBA_MANF_BITS((d)->periphid)
#define amba_part(d) AMBA_PART_BITS((d)->periphid)

#define to_amba_device(d) container_of((d), struct amba_device, dev)
#define to_amba_driver(d) container_of((d), struct amba_driver, drv)

#define amba_get_drvdata(d) dev_get_drvdata(&(d)->dev)
#define amba_set_drvdata(d, p) dev_set_drvdata(&(d)->dev, p)

extern struct bus_type amba_bustype;

__BEGIN_DECLS

int amba_driver_register(struct amba_driver *drv);
void amba_driver_unregister(struct amba_driver *drv);

struct amba_device *amba_device_alloc(const char *name, resource_size_t base, size_t size);
void amba_device_put(struct amba_device *dev);
int amba_device_add(struct amba_device *dev, struct resource *parent);
int amba_device_register(struct amba_device *dev, struct resource *parent);
void amba_device_unregister(struct amba_device *dev);

struct amba_device *amba_apb_device_add(struct device *parent, const char *name, resource_size_t base,
					size_t size, int irq1, int irq2, void *pdata, unsigned int periphid);
struct amba_device *amba_ahb_device_add(struct device *parent, const char *name, resource_size_t base,
					size_t size, int irq1, int irq2, void *pdata, unsigned int periphid);
struct amba_device *amba_apb_device_add_res(struct device *parent, const char *name, resource_size_t base,
					    size_t size, int irq1, int irq2, void *pdata,
					    unsigned int periphid, struct resource *resbase);
struct amba_device *amba_ahb_device_add_res(struct device *parent, const char *name, resource_size_t base,
					    size_t size, int irq1, int irq2, void *pdata,
					    unsigned int periphid, struct resource *resbase);

struct amba_device *amba_find_device(const char *busid, struct device *parent, unsigned int id,
				     unsigned int mask);
int amba_request_regions(struct amba_device *dev, const char *name);
void amba_release_regions(struct amba_device *dev);

__END_DECLS

/* Registers the driver from an initcall of the device level. */
#define builtin_amba_driver(__amba_drv)                          \
	static int __init __amba_drv##_init(void)                \
	{                                                        \
		return amba_driver_register(&(__amba_drv));      \
	}                                                        \
	device_initcall(__amba_drv##_init)

#endif /* _NORVA_AMBA_BUS_H */
