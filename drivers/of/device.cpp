// SPDX-License-Identifier: GPL-2.0
/*
 * Devices tied to device-tree nodes: matching a driver's table against the
 * device's node, naming the device after its node, the "of:" module alias
 * and the OF_ uevent keys, and DMA set-up from the tree.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/of.h>
#include <norva/of_address.h>
#include <norva/of_platform.h>
#include <norva/printk.h>
#include <norva/sprintf.h>
#include <norva/string.h>

extern "C" const struct of_device_id *of_match_device(const struct of_device_id *matches, const struct device *dev)
{
	if (!matches || !dev->of_node || dev->of_node_reused)
		return nullptr;
	return of_match_node(matches, dev->of_node);
}
EXPORT_SYMBOL(of_match_device);

extern "C" void of_device_make_bus_id(struct device *dev)
{
	struct device_node *node = dev->of_node;
	const __be32 *reg;
	u64 addr;

	/* Up the tree, while the node has a parent: the root never contributes. */
	while (node->parent) {
		reg = (const __be32 *)of_get_property(node, "reg", nullptr);
		if (reg && (addr = of_translate_address(node, reg)) != OF_BAD_ADDR) {
			dev_set_name(dev, dev_name(dev) ? "%llx.%pOFn:%s" : "%llx.%pOFn", (unsigned long long)addr,
				     node, dev_name(dev));
			return;
		}
		const char *base = strrchr(node->full_name, '/');
		base = base ? base + 1 : node->full_name;
		dev_set_name(dev, dev_name(dev) ? "%s:%s" : "%s", base, dev_name(dev));
		node = node->parent;
	}
}

/* The alias, written as far as it fits (snprintf semantics); its full length. */
static ssize_t of_device_get_modalias(struct device *dev, char *str, ssize_t len)
{
	if (!dev || !dev->of_node || dev->of_node_reused)
		return -ENODEV;

	ssize_t csize = snprintf(str, len, "of:N%pOFn%c%s", dev->of_node, 'T', dev->of_node->type);
	ssize_t tsize = csize;
	len -= csize;
	if (str)
		str += csize;

	int lenp;
	const char *compat = (const char *)of_get_property(dev->of_node, "compatible", &lenp);
	const char *end = compat ? compat + lenp : nullptr;
	for (const char *p = compat; p && p < end; p += strlen(p) + 1) {
		csize = strlen(p) + 1;
		tsize += csize;
		if (csize > len)
			continue;
		csize = snprintf(str, len, "C%s", p);
		for (char *c = str; c && *c; c++)
			if (*c == ' ')
				*c = '_';
		len -= csize;
		str += csize;
	}
	return tsize;
}

extern "C" ssize_t of_device_modalias(struct device *dev, char *str, ssize_t len)
{
	ssize_t sl = of_device_get_modalias(dev, str, len - 2);
	if (sl < 0)
		return sl;
	if (sl > len - 2)
		return -ENOMEM;
	str[sl++] = '\n';
	str[sl] = 0;
	return sl;
}

extern "C" void of_device_uevent(struct device *dev, struct kobj_uevent_env *env)
{
	if (!dev || !dev->of_node)
		return;
	add_uevent_var(env, "OF_NAME=%pOFn", dev->of_node);
	add_uevent_var(env, "OF_FULLNAME=%pOF", dev->of_node);
	if (dev->of_node->type && strcmp("<NULL>", dev->of_node->type) != 0)
		add_uevent_var(env, "OF_TYPE=%s", dev->of_node->type);

	int seen = 0, lenp;
	const char *compat = (const char *)of_get_property(dev->of_node, "compatible", &lenp);
	const char *end = compat ? compat + lenp : nullptr;
	for (const char *p = compat; p && p < end; p += strlen(p) + 1)
		add_uevent_var(env, "OF_COMPATIBLE_%d=%s", seen++, p);
	add_uevent_var(env, "OF_COMPATIBLE_N=%d", seen);
}

extern "C" int of_device_uevent_modalias(struct device *dev, struct kobj_uevent_env *env)
{
	if (!dev || !dev->of_node || dev->of_node_reused)
		return -ENODEV;
	if (add_uevent_var(env, "MODALIAS="))
		return -ENOMEM;
	/* Write the alias over the terminator just added. */
	ssize_t sl = of_device_get_modalias(dev, &env->buf[env->buflen - 1], sizeof(env->buf) - env->buflen);
	if (sl >= (ssize_t)(sizeof(env->buf) - env->buflen))
		return -ENOMEM;
	env->buflen += sl;
	return 0;
}

/*
 * Without "dma-ranges" translation on the way up, the device gets the
 * forced set-up: DMA address 0, no offset, its coherent mask as the window.
 */
extern "C" int of_dma_configure(struct device *dev, struct device_node *np, bool force_dma)
{
	if (!force_dma)
		return 0;
	if (!dev->dma_mask) {
		dev_warn(dev, "DMA mask not set\n");
		dev->dma_mask = &dev->coherent_dma_mask;
	}
	u64 size = dev->coherent_dma_mask ? dev->coherent_dma_mask + 1 : 1ULL << 32;
	if (!size)
		size = dev->coherent_dma_mask;
	dev->dma_pfn_offset = 0;
	u64 top = size - 1;
	u64 mask = top >> 63 ? ~0ULL : (1ULL << (64 - __builtin_clzll(top))) - 1;
	dev->coherent_dma_mask &= mask;
	*dev->dma_mask &= mask;
	return 0;
}
