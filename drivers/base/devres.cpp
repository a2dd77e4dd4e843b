// SPDX-License-Identifier: GPL-2.0
/*
 * Managed device resources: records of acquisitions kept on the device and
 * released newest first when the probe fails, the driver unbinds or the
 * device is released; nestable groups; the managed allocations built on it.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/gfp.h>
#include <norva/guard.h>
#include <norva/io.h>
#include <norva/of_address.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>

#include "base.h"

struct devres_node {
	struct list_head entry;
	dr_release_t release;
};

struct devres {
	struct devres_node node;
	/* Aligned as allocator memory is, so a managed buffer may be handed to DMA. */
	u8 __aligned(ARCH_KMALLOC_MINALIGN) data[];
};

struct devres_group {
	struct devres_node node[2];
	void *id;
	int color;
};

/* The record whose payload is res. */
static struct devres *res_to_dr(void *res)
{
	return (struct devres *)((u8 *)res - offsetof(struct devres, data));
}

static void group_open_release(struct device *dev, void *res)
{
	/* An identity only. */
}

static void group_close_release(struct device *dev, void *res)
{
	/* An identity only. */
}

static struct devres_group *node_to_group(struct devres_node *node)
{
	if (node->release == &group_open_release)
		return container_of(node, struct devres_group, node[0]);
	if (node->release == &group_close_release)
		return container_of(node, struct devres_group, node[1]);
	return nullptr;
}

static bool alloc_dr_size(size_t size, size_t *tot)
{
	if (size > (size_t)-1 - sizeof(struct devres))
		return false;
	*tot = sizeof(struct devres) + size;
	return true;
}

static struct devres *alloc_dr(dr_release_t release, size_t size, gfp_t gfp)
{
	size_t tot_size;
	if (!alloc_dr_size(size, &tot_size))
		return nullptr;
	struct devres *dr = (struct devres *)kmalloc(tot_size, gfp);
	if (!dr)
		return nullptr;
	/* The payload is zeroed by the caller's flags only. */
	memset(dr, 0, offsetof(struct devres, data));
	INIT_LIST_HEAD(&dr->node.entry);
	dr->node.release = release;
	return dr;
}

static void add_dr(struct device *dev, struct devres_node *node) __requires(dev->devres_lock)
{
	BUG_ON(!list_empty(&node->entry));
	list_add_tail(&node->entry, &dev->devres_head);
}

extern "C" void *devres_alloc_node(dr_release_t release, size_t size, gfp_t gfp, int nid)
{
	struct devres *dr = alloc_dr(release, size, gfp | __GFP_ZERO);
	return dr ? dr->data : nullptr;
}
EXPORT_SYMBOL_GPL(devres_alloc_node);

extern "C" void devres_free(void *res)
{
	if (res) {
		struct devres *dr = res_to_dr(res);
		BUG_ON(!list_empty(&dr->node.entry));
		kfree(dr);
	}
}
EXPORT_SYMBOL_GPL(devres_free);

extern "C" void devres_add(struct device *dev, void *res)
{
	struct devres *dr = res_to_dr(res);
	nv::guard<spinlock_t, nv::irqsave> g(&dev->devres_lock);
	add_dr(dev, &dr->node);
}
EXPORT_SYMBOL_GPL(devres_add);

static struct devres *find_dr(struct device *dev, dr_release_t release, dr_match_t match, void *match_data)
	__requires(dev->devres_lock)
{
	struct devres_node *node;
	list_for_each_entry_reverse(node, &dev->devres_head, entry) {
		if (node->release != release)
			continue;
		struct devres *dr = container_of(node, struct devres, node);
		if (match && !match(dev, dr->data, match_data))
			continue;
		return dr;
	}
	return nullptr;
}

extern "C" void devres_for_each_res(struct device *dev, dr_release_t release, dr_match_t match,
				    void *match_data, void (*fn)(struct device *, void *, void *), void *data)
{
	if (!fn)
		return;
	nv::guard<spinlock_t, nv::irqsave> g(&dev->devres_lock);
	struct devres_node *node, *tmp;
	list_for_each_entry_safe_reverse(node, tmp, &dev->devres_head, entry) {
		if (node->release != release)
			continue;
		struct devres *dr = container_of(node, struct devres, node);
		if (match && !match(dev, dr->data, match_data))
			continue;
		fn(dev, dr->data, data);
	}
}

extern "C" void *devres_find(struct device *dev, dr_release_t release, dr_match_t match, void *match_data)
{
	nv::guard<spinlock_t, nv::irqsave> g(&dev->devres_lock);
	struct devres *dr = find_dr(dev, release, match, match_data);
	return dr ? dr->data : nullptr;
}
EXPORT_SYMBOL_GPL(devres_find);

extern "C" void *devres_get(struct device *dev, void *new_res, dr_match_t match, void *match_data)
{
	struct devres *new_dr = res_to_dr(new_res);
	struct devres *dr;
	{
		nv::guard<spinlock_t, nv::irqsave> g(&dev->devres_lock);
		dr = find_dr(dev, new_dr->node.release, match, match_data);
		if (!dr) {
			add_dr(dev, &new_dr->node);
			dr = new_dr;
			new_res = nullptr;
		}
	}
	devres_free(new_res);
	return dr->data;
}
EXPORT_SYMBOL_GPL(devres_get);

extern "C" void *devres_remove(struct device *dev, dr_release_t release, dr_match_t match, void *match_data)
{
	nv::guard<spinlock_t, nv::irqsave> g(&dev->devres_lock);
	struct devres *dr = find_dr(dev, release, match, match_data);
	if (dr) {
		list_del_init(&dr->node.entry);
		return dr->data;
	}
	return nullptr;
}
EXPORT_SYMBOL_GPL(devres_remove);

extern "C" int devres_destroy(struct device *dev, dr_release_t release, dr_match_t match, void *match_data)
{
	void *res = devres_remove(dev, release, match, match_data);
	if (unlikely(!res))
		return -ENOENT;
	devres_free(res);
	return 0;
}
EXPORT_SYMBOL_GPL(devres_destroy);

extern "C" int devres_release(struct device *dev, dr_release_t release, dr_match_t match, void *match_data)
{
	void *res = devres_remove(dev, release, match, match_data);
	if (unlikely(!res))
		return -ENOENT;
	(*release)(dev, res);
	devres_free(res);
	return 0;
}
EXPORT_SYMBOL_GPL(devres_release);

/* Moves the records of [first, end) and the groups wholly inside it to todo. */
static int remove_nodes(struct device *dev, struct list_head *first, struct list_head *end,
			struct list_head *todo) __requires(dev->devres_lock)
{
	int cnt = 0, nr_groups = 0;
	struct list_head *cur;

	cur = first;
	while (cur != end) {
		struct devres_node *node = list_entry(cur, struct devres_node, entry);
		cur = cur->next;
		struct devres_group *grp = node_to_group(node);
		if (grp) {
			grp->color = 0;
			nr_groups++;
		} else {
			if (&node->entry == first)
				first = first->next;
			list_move_tail(&node->entry, todo);
			cnt++;
		}
	}
	if (!nr_groups)
		return cnt;

	cur = first;
	while (cur != end) {
		struct devres_node *node = list_entry(cur, struct devres_node, entry);
		cur = cur->next;
		struct devres_group *grp = node_to_group(node);
		BUG_ON(!grp || list_empty(&grp->node[0].entry));
		grp->color++;
		if (list_empty(&grp->node[1].entry))
			grp->color++;
		BUG_ON(grp->color <= 0 || grp->color > 2);
		if (grp->color == 2) {
			list_move_tail(&grp->node[0].entry, todo);
			list_del_init(&grp->node[1].entry);
		}
	}
	return cnt;
}

static void release_nodes(struct device *dev, struct list_head *todo)
{
	struct devres_node *node, *tmp;
	/* Newest first; a group marker's release does nothing and freeing it frees the group. */
	list_for_each_entry_safe_reverse(node, tmp, todo, entry) {
		struct devres_group *grp = node_to_group(node);
		if (grp) {
			kfree(grp);
			continue;
		}
		struct devres *dr = container_of(node, struct devres, node);
		node->release(dev, dr->data);
		kfree(dr);
	}
}

extern "C" int devres_release_all(struct device *dev)
{
	LIST_HEAD(todo);
	int cnt;
	{
		nv::guard<spinlock_t, nv::irqsave> g(&dev->devres_lock);
		if (WARN_ON(dev->devres_head.next == nullptr))
			return -ENODEV;
		cnt = remove_nodes(dev, dev->devres_head.next, &dev->devres_head, &todo);
	}
	release_nodes(dev, &todo);
	return cnt;
}

extern "C" void *devres_open_group(struct device *dev, void *id, gfp_t gfp)
{
	struct devres_group *grp = (struct devres_group *)kmalloc(sizeof(*grp), gfp);
	if (unlikely(!grp))
		return nullptr;
	grp->node[0].release = &group_open_release;
	grp->node[1].release = &group_close_release;
	INIT_LIST_HEAD(&grp->node[0].entry);
	INIT_LIST_HEAD(&grp->node[1].entry);
	grp->id = id ? id : grp;
	grp->color = 0;

	nv::guard<spinlock_t, nv::irqsave> g(&dev->devres_lock);
	add_dr(dev, &grp->node[0]);
	return grp->id;
}
EXPORT_SYMBOL_GPL(devres_open_group);

/* The newest group with that id (the newest open group for NULL). */
static struct devres_group *find_group(struct device *dev, void *id) __requires(dev->devres_lock)
{
	struct devres_node *node;
	list_for_each_entry_reverse(node, &dev->devres_head, entry) {
		if (node->release != &group_open_release)
			continue;
		struct devres_group *grp = container_of(node, struct devres_group, node[0]);
		if (id) {
			if (grp->id == id)
				return grp;
		} else if (list_empty(&grp->node[1].entry)) {
			return grp;
		}
	}
	return nullptr;
}

extern "C" void devres_close_group(struct device *dev, void *id)
{
	nv::guard<spinlock_t, nv::irqsave> g(&dev->devres_lock);
	struct devres_group *grp = find_group(dev, id);
	if (grp)
		add_dr(dev, &grp->node[1]);
	else
		WARN_ON(1);
}
EXPORT_SYMBOL_GPL(devres_close_group);

extern "C" void devres_remove_group(struct device *dev, void *id)
{
	struct devres_group *grp;
	{
		nv::guard<spinlock_t, nv::irqsave> g(&dev->devres_lock);
		grp = find_group(dev, id);
		if (grp) {
			list_del_init(&grp->node[0].entry);
			list_del_init(&grp->node[1].entry);
		} else {
			WARN_ON(1);
		}
	}
	kfree(grp);
}
EXPORT_SYMBOL_GPL(devres_remove_group);

extern "C" int devres_release_group(struct device *dev, void *id)
{
	LIST_HEAD(todo);
	int cnt = 0;
	{
		nv::guard<spinlock_t, nv::irqsave> g(&dev->devres_lock);
		struct devres_group *grp = find_group(dev, id);
		if (!grp) {
			WARN_ON(1);
			return 0;
		}
		struct list_head *first = &grp->node[0].entry;
		struct list_head *end = &dev->devres_head;
		if (!list_empty(&grp->node[1].entry))
			end = grp->node[1].entry.next;
		cnt = remove_nodes(dev, first, end, &todo);
	}
	release_nodes(dev, &todo);
	return cnt;
}
EXPORT_SYMBOL_GPL(devres_release_group);

/* ---- managed allocations ---- */

static void devm_kmalloc_release(struct device *dev, void *res)
{
	/* Freeing the record frees the memory. */
}

static int devm_kmalloc_match(struct device *dev, void *res, void *data)
{
	return res == data;
}

extern "C" void *devm_kmalloc(struct device *dev, size_t size, gfp_t gfp)
{
	struct devres *dr = alloc_dr(devm_kmalloc_release, size, gfp);
	if (unlikely(!dr))
		return nullptr;
	if (gfp & __GFP_ZERO)
		memset(dr->data, 0, size);
	nv::guard<spinlock_t, nv::irqsave> g(&dev->devres_lock);
	add_dr(dev, &dr->node);
	return dr->data;
}
EXPORT_SYMBOL_GPL(devm_kmalloc);

extern "C" char *devm_kstrdup(struct device *dev, const char *s, gfp_t gfp)
{
	if (!s)
		return nullptr;
	size_t size = strlen(s) + 1;
	char *buf = (char *)devm_kmalloc(dev, size, gfp);
	if (buf)
		memcpy(buf, s, size);
	return buf;
}
EXPORT_SYMBOL_GPL(devm_kstrdup);

extern "C" void *devm_kmemdup(struct device *dev, const void *src, size_t len, gfp_t gfp)
{
	void *p = devm_kmalloc(dev, len, gfp);
	if (p)
		memcpy(p, src, len);
	return p;
}

extern "C" char *devm_kvasprintf(struct device *dev, gfp_t gfp, const char *fmt, va_list ap)
{
	va_list aq;
	va_copy(aq, ap);
	unsigned int len = vsnprintf(nullptr, 0, fmt, aq);
	va_end(aq);
	char *p = (char *)devm_kmalloc(dev, len + 1, gfp);
	if (!p)
		return nullptr;
	vsnprintf(p, len + 1, fmt, ap);
	return p;
}

extern "C" char *devm_kasprintf(struct device *dev, gfp_t gfp, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	char *p = devm_kvasprintf(dev, gfp, fmt, ap);
	va_end(ap);
	return p;
}
EXPORT_SYMBOL_GPL(devm_kasprintf);

extern "C" void devm_kfree(struct device *dev, const void *p)
{
	int rc = devres_destroy(dev, devm_kmalloc_release, devm_kmalloc_match, (void *)p);
	WARN_ON(rc);
}
EXPORT_SYMBOL_GPL(devm_kfree);

struct pages_devres {
	unsigned long addr;
	unsigned int order;
};

static int devm_pages_match(struct device *dev, void *res, void *p)
{
	return ((struct pages_devres *)res)->addr == ((struct pages_devres *)p)->addr;
}

static void devm_pages_release(struct device *dev, void *res)
{
	struct pages_devres *devres = (struct pages_devres *)res;
	free_pages(devres->addr, devres->order);
}

extern "C" unsigned long devm_get_free_pages(struct device *dev, gfp_t gfp_mask, unsigned int order)
{
	unsigned long addr = __get_free_pages(gfp_mask, order);
	if (unlikely(!addr))
		return 0;
	struct pages_devres *devres =
		(struct pages_devres *)devres_alloc(devm_pages_release, sizeof(struct pages_devres), GFP_KERNEL);
	if (unlikely(!devres)) {
		free_pages(addr, order);
		return 0;
	}
	devres->addr = addr;
	devres->order = order;
	devres_add(dev, devres);
	return addr;
}

extern "C" void devm_free_pages(struct device *dev, unsigned long addr)
{
	struct pages_devres devres = {.addr = addr, .order = 0};
	WARN_ON(devres_release(dev, devm_pages_release, devm_pages_match, &devres));
}

struct action_devres {
	void *data;
	void (*action)(void *);
};

static int devm_action_match(struct device *dev, void *res, void *p)
{
	struct action_devres *devres = (struct action_devres *)res;
	struct action_devres *target = (struct action_devres *)p;
	return devres->action == target->action && devres->data == target->data;
}

static void devm_action_release(struct device *dev, void *res)
{
	struct action_devres *devres = (struct action_devres *)res;
	devres->action(devres->data);
}

extern "C" int devm_add_action(struct device *dev, void (*action)(void *), void *data)
{
	struct action_devres *devres =
		(struct action_devres *)devres_alloc(devm_action_release, sizeof(struct action_devres), GFP_KERNEL);
	if (!devres)
		return -ENOMEM;
	devres->data = data;
	devres->action = action;
	devres_add(dev, devres);
	return 0;
}
EXPORT_SYMBOL_GPL(devm_add_action);

extern "C" void devm_remove_action(struct device *dev, void (*action)(void *), void *data)
{
	struct action_devres devres = {.data = data, .action = action};
	WARN_ON(devres_destroy(dev, devm_action_release, devm_action_match, &devres));
}
EXPORT_SYMBOL_GPL(devm_remove_action);

/* ---- managed I/O mappings ---- */

static void devm_ioremap_release(struct device *dev, void *res)
{
	iounmap(*(void __iomem **)res);
}

static int devm_ioremap_match(struct device *dev, void *res, void *match_data)
{
	return *(void **)res == match_data;
}

extern "C" void __iomem *__devm_ioremap(struct device *dev, resource_size_t offset, resource_size_t size,
					enum devm_ioremap_type type)
{
	void __iomem **ptr = (void __iomem **)devres_alloc(devm_ioremap_release, sizeof(*ptr), GFP_KERNEL);
	if (!ptr)
		return nullptr;
	void __iomem *addr = nullptr;
	switch (type) {
	case DEVM_IOREMAP:
	case DEVM_IOREMAP_NC:
		addr = ioremap(offset, size);
		break;
	case DEVM_IOREMAP_WC:
		addr = ioremap_wc(offset, size);
		break;
	default: /* uncached-minus is not offered on this architecture */
		break;
	}
	if (addr) {
		*ptr = addr;
		devres_add(dev, ptr);
	} else {
		devres_free(ptr);
	}
	return addr;
}

extern "C" void __iomem *devm_ioremap(struct device *dev, resource_size_t offset, resource_size_t size)
{
	return __devm_ioremap(dev, offset, size, DEVM_IOREMAP);
}
EXPORT_SYMBOL(devm_ioremap);

extern "C" void __iomem *devm_ioremap_nocache(struct device *dev, resource_size_t offset, resource_size_t size)
{
	return __devm_ioremap(dev, offset, size, DEVM_IOREMAP_NC);
}

extern "C" void __iomem *devm_ioremap_uc(struct device *dev, resource_size_t offset, resource_size_t size)
{
	return __devm_ioremap(dev, offset, size, DEVM_IOREMAP_UC);
}

extern "C" void __iomem *devm_ioremap_wc(struct device *dev, resource_size_t offset, resource_size_t size)
{
	return __devm_ioremap(dev, offset, size, DEVM_IOREMAP_WC);
}

extern "C" void devm_iounmap(struct device *dev, void __iomem *addr)
{
	WARN_ON(devres_destroy(dev, devm_ioremap_release, devm_ioremap_match, (void __force *)addr));
	iounmap(addr);
}
EXPORT_SYMBOL(devm_iounmap);

/* A claimed memory region, given back on release. */
static void devm_region_release(struct device *dev, void *res)
{
	release_resource((struct resource *)res);
}

extern "C" void __iomem *devm_ioremap_resource(struct device *dev, const struct resource *res)
{
	BUG_ON(!dev);
	if (!res || (res->flags & IORESOURCE_TYPE_BITS) != IORESOURCE_MEM) {
		dev_err(dev, "invalid resource\n");
		return (void __iomem *)ERR_PTR(-EINVAL);
	}
	resource_size_t size = resource_size(res);
	struct resource *region = (struct resource *)devres_alloc(devm_region_release, sizeof(*region), GFP_KERNEL);
	if (!region)
		return (void __iomem *)ERR_PTR(-ENOMEM);
	region->start = res->start;
	region->end = res->end;
	region->name = res->name ? res->name : dev_name(dev);
	region->flags = IORESOURCE_MEM | IORESOURCE_BUSY;
	if (insert_resource(&iomem_resource, region)) {
		devres_free(region);
		dev_err(dev, "can't request region for resource %pR\n", res);
		return (void __iomem *)ERR_PTR(-EBUSY);
	}
	devres_add(dev, region);

	void __iomem *dest_ptr = devm_ioremap(dev, res->start, size);
	if (!dest_ptr) {
		dev_err(dev, "ioremap failed for resource %pR\n", res);
		devres_release(dev, devm_region_release, nullptr, nullptr);
		return (void __iomem *)ERR_PTR(-ENOMEM);
	}
	return dest_ptr;
}
EXPORT_SYMBOL(devm_ioremap_resource);

extern "C" void __iomem *devm_of_iomap(struct device *dev, struct device_node *node, int index,
				       resource_size_t *size)
{
	struct resource res;
	if (of_address_to_resource(node, index, &res))
		return (void __iomem *)ERR_PTR(-EINVAL);
	if (size)
		*size = resource_size(&res);
	return devm_ioremap_resource(dev, &res);
}

/* ---- managed attribute groups ---- */

union device_attr_group_devres {
	const struct attribute_group *group;
	const struct attribute_group **groups;
};

static int devm_attr_group_match(struct device *dev, void *res, void *data)
{
	return ((union device_attr_group_devres *)res)->group == data;
}

static void devm_attr_group_remove(struct device *dev, void *res)
{
	union device_attr_group_devres *devres = (union device_attr_group_devres *)res;
	dev_dbg(dev, "%s: removing group %p\n", __func__, devres->group);
	sysfs_remove_group(&dev->kobj, devres->group);
}

static void devm_attr_groups_remove(struct device *dev, void *res)
{
	union device_attr_group_devres *devres = (union device_attr_group_devres *)res;
	dev_dbg(dev, "%s: removing groups %p\n", __func__, devres->groups);
	sysfs_remove_groups(&dev->kobj, devres->groups);
}

extern "C" int devm_device_add_group(struct device *dev, const struct attribute_group *grp)
{
	union device_attr_group_devres *devres = (union device_attr_group_devres *)devres_alloc(
		devm_attr_group_remove, sizeof(*devres), GFP_KERNEL);
	if (!devres)
		return -ENOMEM;
	int error = sysfs_create_group(&dev->kobj, grp);
	if (error) {
		devres_free(devres);
		return error;
	}
	devres->group = grp;
	devres_add(dev, devres);
	return 0;
}

extern "C" void devm_device_remove_group(struct device *dev, const struct attribute_group *grp)
{
	WARN_ON(devres_release(dev, devm_attr_group_remove, devm_attr_group_match, (void *)grp));
}

extern "C" int devm_device_add_groups(struct device *dev, const struct attribute_group **groups)
{
	union device_attr_group_devres *devres = (union device_attr_group_devres *)devres_alloc(
		devm_attr_groups_remove, sizeof(*devres), GFP_KERNEL);
	if (!devres)
		return -ENOMEM;
	int error = sysfs_create_groups(&dev->kobj, groups);
	if (error) {
		devres_free(devres);
		return error;
	}
	devres->groups = groups;
	devres_add(dev, devres);
	return 0;
}

extern "C" void devm_device_remove_groups(struct device *dev, const struct attribute_group **groups)
{
	WARN_ON(devres_release(dev, devm_attr_groups_remove, devm_attr_group_match, (void *)groups));
}
