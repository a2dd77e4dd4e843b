// SPDX-License-Identifier: GPL-2.0
/*
 * Interrupt domains: the registry of controllers' number spaces, the
 * association of hardware numbers with interrupt numbers, the reverse map
 * used on every interrupt, specifier translation, and hierarchical
 * allocation and activation of stacked domains.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/irqdomain.h>
#include <norva/kasprintf.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/of.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/bug.h>
#include <asm/barrier.h>
#include "internals.h"

static LIST_HEAD(irq_domain_list);
static DEFINE_MUTEX(irq_domain_mutex);
static struct irq_domain *irq_default_domain;
static int unknown_domains;

const struct fwnode_operations irqchip_fwnode_ops = {};
const struct fwnode_operations of_fwnode_ops = {};

struct fwnode_handle *of_node_to_fwnode(struct device_node *node)
{
	if (!node)
		return nullptr;
	node->fwnode.ops = &of_fwnode_ops;
	return &node->fwnode;
}

struct device_node *to_of_node(const struct fwnode_handle *fwnode)
{
	if (!fwnode || IS_ERR(fwnode) || fwnode->ops != &of_fwnode_ops)
		return nullptr;
	return container_of(const_cast<struct fwnode_handle *>(fwnode), struct device_node, fwnode);
}

/* Writes the node's full path into buf; returns its length. */
static size_t of_node_path(const struct device_node *np, char *buf, size_t size)
{
	size_t len;

	if (!np->parent) {
		if (size)
			buf[0] = size > 1 ? '/' : '\0';
		if (size > 1)
			buf[1] = '\0';
		return 1;
	}
	len = np->parent->parent ? of_node_path(np->parent, buf, size) : 0;
	if (len + 1 < size)
		buf[len] = '/';
	len++;
	for (const char *s = np->full_name; *s; s++, len++)
		if (len + 1 < size)
			buf[len] = *s;
	if (size)
		buf[len < size ? len : size - 1] = '\0';
	return len;
}

const char *of_node_full_name_or(const struct device_node *np, const char *none)
{
	static char path[128];

	if (!np)
		return none;
	of_node_path(np, path, sizeof(path));
	return path;
}

struct fwnode_handle *__irq_domain_alloc_fwnode(unsigned int type, int id, const char *name, void *data)
{
	struct irqchip_fwid *fwid = (struct irqchip_fwid *)kzalloc(sizeof(*fwid), GFP_KERNEL);
	char *n;

	switch (type) {
	case IRQCHIP_FWNODE_NAMED:
		n = kasprintf(GFP_KERNEL, "%s", name);
		break;
	case IRQCHIP_FWNODE_NAMED_ID:
		n = kasprintf(GFP_KERNEL, "%s-%d", name, id);
		break;
	default:
		n = kasprintf(GFP_KERNEL, "irqchip@%p", data);
		break;
	}
	if (!fwid || !n) {
		kfree(fwid);
		kfree(n);
		return nullptr;
	}
	fwid->type = type;
	fwid->name = n;
	fwid->data = data;
	fwid->fwnode.ops = &irqchip_fwnode_ops;
	return &fwid->fwnode;
}
EXPORT_SYMBOL_GPL(__irq_domain_alloc_fwnode);

void irq_domain_free_fwnode(struct fwnode_handle *fwnode)
{
	struct irqchip_fwid *fwid;

	if (WARN_ON(!is_fwnode_irqchip(fwnode)))
		return;
	fwid = container_of(fwnode, struct irqchip_fwid, fwnode);
	kfree(fwid->name);
	kfree(fwid);
}
EXPORT_SYMBOL_GPL(irq_domain_free_fwnode);

struct irq_domain *__irq_domain_add(struct fwnode_handle *fwnode, int size, irq_hw_number_t hwirq_max,
				    int direct_max, const struct irq_domain_ops *ops, void *host_data)
{
	struct device_node *of_node = to_of_node(fwnode);
	struct irq_domain *domain;

	domain = (struct irq_domain *)kzalloc(sizeof(*domain) + sizeof(unsigned int) * (size_t)size, GFP_KERNEL);
	if (WARN_ON(!domain))
		return nullptr;

	if (is_fwnode_irqchip(fwnode)) {
		struct irqchip_fwid *fwid = container_of(fwnode, struct irqchip_fwid, fwnode);

		domain->fwnode = fwnode;
		if (fwid->type == IRQCHIP_FWNODE_NAMED || fwid->type == IRQCHIP_FWNODE_NAMED_ID) {
			domain->name = kstrdup(fwid->name, GFP_KERNEL);
			if (!domain->name) {
				kfree(domain);
				return nullptr;
			}
			domain->flags |= IRQ_DOMAIN_NAME_ALLOCATED;
		} else {
			domain->name = fwid->name;
		}
	} else if (of_node) {
		char *name = kstrdup(of_node_full_name_or(of_node, ""), GFP_KERNEL);

		if (!name) {
			kfree(domain);
			return nullptr;
		}
		for (char *p = name; *p; p++)
			if (*p == '/')
				*p = ':';
		domain->name = name;
		domain->fwnode = fwnode;
		domain->flags |= IRQ_DOMAIN_NAME_ALLOCATED;
	}

	if (!domain->name) {
		if (fwnode)
			pr_err("irq: Invalid fwnode type for irqdomain\n");
		domain->name = kasprintf(GFP_KERNEL, "unknown-%d",
					 __atomic_add_fetch(&unknown_domains, 1, __ATOMIC_SEQ_CST));
		if (!domain->name) {
			kfree(domain);
			return nullptr;
		}
		domain->flags |= IRQ_DOMAIN_NAME_ALLOCATED;
	}

	INIT_RADIX_TREE(&domain->revmap_tree, GFP_KERNEL);
	mutex_init(&domain->revmap_tree_mutex);
	domain->ops = ops;
	domain->host_data = host_data;
	domain->hwirq_max = hwirq_max;
	domain->revmap_size = (unsigned int)size;
	domain->revmap_direct_max_irq = (unsigned int)direct_max;
	if (ops && ops->alloc)
		domain->flags |= IRQ_DOMAIN_FLAG_HIERARCHY;

	mutex_lock(&irq_domain_mutex);
	list_add(&domain->link, &irq_domain_list);
	mutex_unlock(&irq_domain_mutex);
	pr_debug("irq: Added domain %s\n", domain->name);
	return domain;
}
EXPORT_SYMBOL_GPL(__irq_domain_add);

void irq_domain_remove(struct irq_domain *domain)
{
	mutex_lock(&irq_domain_mutex);
	WARN_ON(!radix_tree_empty(&domain->revmap_tree));
	list_del(&domain->link);
	if (irq_default_domain == domain)
		irq_set_default_host(nullptr);
	mutex_unlock(&irq_domain_mutex);
	pr_debug("irq: Removed domain %s\n", domain->name);
	if (domain->flags & IRQ_DOMAIN_NAME_ALLOCATED)
		kfree(domain->name);
	kfree(domain);
}
EXPORT_SYMBOL_GPL(irq_domain_remove);

void irq_domain_update_bus_token(struct irq_domain *domain, enum irq_domain_bus_token bus_token)
{
	char *name;

	if (domain->bus_token == bus_token)
		return;
	nv::guard<struct mutex> g(&irq_domain_mutex);
	domain->bus_token = bus_token;
	name = kasprintf(GFP_KERNEL, "%s-%d", domain->name, bus_token);
	if (!name)
		return;
	if (domain->flags & IRQ_DOMAIN_NAME_ALLOCATED)
		kfree(domain->name);
	else
		domain->flags |= IRQ_DOMAIN_NAME_ALLOCATED;
	domain->name = name;
}

void irq_set_default_host(struct irq_domain *domain)
{
	pr_debug("irq: Default domain set to @0x%p\n", domain);
	irq_default_domain = domain;
}
EXPORT_SYMBOL_GPL(irq_set_default_host);

struct irq_domain *irq_get_default_host(void) { return irq_default_domain; }

struct irq_domain *irq_find_matching_fwspec(struct irq_fwspec *fwspec, enum irq_domain_bus_token bus_token)
{
	struct irq_domain *h, *found = nullptr;
	struct fwnode_handle *fwnode = fwspec->fwnode;
	int rc;

	mutex_lock(&irq_domain_mutex);
	list_for_each_entry(h, &irq_domain_list, link) {
		if (h->ops->select && fwspec->param_count)
			rc = h->ops->select(h, fwspec, bus_token);
		else if (h->ops->match)
			rc = h->ops->match(h, to_of_node(fwnode), bus_token);
		else
			rc = (fwnode != nullptr) && (h->fwnode == fwnode) &&
			     ((bus_token == DOMAIN_BUS_ANY) || (h->bus_token == bus_token));
		if (rc) {
			found = h;
			break;
		}
	}
	mutex_unlock(&irq_domain_mutex);
	return found;
}
EXPORT_SYMBOL_GPL(irq_find_matching_fwspec);

/* Reverse map bookkeeping. */

static void irq_domain_set_mapping(struct irq_domain *domain, irq_hw_number_t hwirq,
				   struct irq_data *irq_data)
{
	if (hwirq < domain->revmap_size) {
		WRITE_ONCE(domain->linear_revmap[hwirq], irq_data->irq);
	} else {
		mutex_lock(&domain->revmap_tree_mutex);
		radix_tree_insert(&domain->revmap_tree, hwirq, irq_data);
		mutex_unlock(&domain->revmap_tree_mutex);
	}
}

static void irq_domain_clear_mapping(struct irq_domain *domain, irq_hw_number_t hwirq)
{
	if (hwirq < domain->revmap_size) {
		WRITE_ONCE(domain->linear_revmap[hwirq], 0);
	} else {
		mutex_lock(&domain->revmap_tree_mutex);
		radix_tree_delete(&domain->revmap_tree, hwirq);
		mutex_unlock(&domain->revmap_tree_mutex);
	}
}

unsigned int irq_find_mapping(struct irq_domain *domain, irq_hw_number_t hwirq)
{
	struct irq_data *data;

	if (!domain)
		domain = irq_default_domain;
	if (!domain)
		return 0;
	if (hwirq < domain->revmap_direct_max_irq) {
		data = irq_domain_get_irq_data(domain, (unsigned int)hwirq);
		if (data && data->hwirq == hwirq)
			return (unsigned int)hwirq;
	}
	if (hwirq < domain->revmap_size)
		return READ_ONCE(domain->linear_revmap[hwirq]);

	rcu_read_lock();
	data = (struct irq_data *)radix_tree_lookup(&domain->revmap_tree, hwirq);
	rcu_read_unlock();
	return data ? data->irq : 0;
}
EXPORT_SYMBOL_GPL(irq_find_mapping);

/* Stock translations. */

int irq_domain_xlate_onecell(struct irq_domain *d, struct device_node *ctrlr, const u32 *intspec,
			     unsigned int intsize, unsigned long *out_hwirq, unsigned int *out_type)
{
	if (WARN_ON(intsize < 1))
		return -EINVAL;
	*out_hwirq = intspec[0];
	*out_type = IRQ_TYPE_NONE;
	return 0;
}

int irq_domain_xlate_twocell(struct irq_domain *d, struct device_node *ctrlr, const u32 *intspec,
			     unsigned int intsize, unsigned long *out_hwirq, unsigned int *out_type)
{
	if (WARN_ON(intsize < 2))
		return -EINVAL;
	*out_hwirq = intspec[0];
	*out_type = intspec[1] & IRQ_TYPE_SENSE_MASK;
	return 0;
}

int irq_domain_xlate_onetwocell(struct irq_domain *d, struct device_node *ctrlr, const u32 *intspec,
				unsigned int intsize, unsigned long *out_hwirq, unsigned int *out_type)
{
	if (WARN_ON(intsize < 1))
		return -EINVAL;
	*out_hwirq = intspec[0];
	*out_type = intsize > 1 ? intspec[1] & IRQ_TYPE_SENSE_MASK : (unsigned int)IRQ_TYPE_NONE;
	return 0;
}

const struct irq_domain_ops irq_domain_simple_ops = {
	.xlate = irq_domain_xlate_onetwocell,
};

/* Association. */

int irq_domain_associate(struct irq_domain *domain, unsigned int virq, irq_hw_number_t hwirq)
{
	struct irq_data *irq_data = irq_get_irq_data(virq);
	int ret;

	if (WARN(hwirq >= domain->hwirq_max, "error: hwirq 0x%x is too large for %s\n", (int)hwirq,
		 domain->name))
		return -EINVAL;
	if (WARN(!irq_data, "error: virq%i is not allocated", virq))
		return -EINVAL;
	if (WARN(irq_data->domain, "error: virq%i is already associated", virq))
		return -EINVAL;

	mutex_lock(&irq_domain_mutex);
	irq_data->hwirq = hwirq;
	irq_data->domain = domain;
	if (domain->ops->map) {
		ret = domain->ops->map(domain, virq, hwirq);
		if (ret != 0) {
			if (ret != -EPERM)
				pr_info("irq: %s didn't like hwirq-0x%lx to VIRQ%i mapping (rc=%d)\n",
					domain->name, hwirq, virq, ret);
			irq_data->domain = nullptr;
			irq_data->hwirq = 0;
			mutex_unlock(&irq_domain_mutex);
			return ret;
		}
		if (!domain->name && irq_data->chip)
			domain->name = irq_data->chip->name;
	}
	domain->mapcount++;
	irq_domain_set_mapping(domain, hwirq, irq_data);
	mutex_unlock(&irq_domain_mutex);
	irq_clear_status_flags(virq, IRQ_NOREQUEST);
	return 0;
}
EXPORT_SYMBOL_GPL(irq_domain_associate);

void irq_domain_associate_many(struct irq_domain *domain, unsigned int irq_base,
			       irq_hw_number_t hwirq_base, int count)
{
	pr_debug("irq: %s(%s, irqbase=%i, hwbase=%i, count=%i)\n", __func__,
		 of_node_full_name_or(to_of_node(domain->fwnode), ""), irq_base, (int)hwirq_base, count);
	for (int i = 0; i < count; i++)
		irq_domain_associate(domain, irq_base + (unsigned int)i, hwirq_base + (irq_hw_number_t)i);
}
EXPORT_SYMBOL_GPL(irq_domain_associate_many);

void irq_domain_disassociate(struct irq_domain *domain, unsigned int irq)
{
	struct irq_data *irq_data = irq_get_irq_data(irq);
	irq_hw_number_t hwirq;

	if (WARN(!irq_data || irq_data->domain != domain, "virq%i doesn't exist; cannot disassociate\n", irq))
		return;
	hwirq = irq_data->hwirq;
	irq_set_status_flags(irq, IRQ_NOREQUEST);
	irq_set_chip_and_handler(irq, nullptr, nullptr);
	synchronize_irq(irq);
	if (domain->ops->unmap)
		domain->ops->unmap(domain, irq);
	smp_mb();
	irq_data->domain = nullptr;
	irq_data->hwirq = 0;
	domain->mapcount--;
	irq_domain_clear_mapping(domain, hwirq);
}

int irq_domain_alloc_descs(int virq, unsigned int cnt, irq_hw_number_t hwirq, int node,
			   const struct cpumask *affinity)
{
	unsigned int hint;

	if (virq >= 0)
		return __irq_alloc_descs(virq, (unsigned int)virq, cnt, node, nullptr, affinity);
	hint = (unsigned int)(hwirq % (unsigned int)nr_irqs);
	if (hint == 0)
		hint++;
	virq = __irq_alloc_descs(-1, hint, cnt, node, nullptr, affinity);
	if (virq <= 0 && hint > 1)
		virq = __irq_alloc_descs(-1, 1, cnt, node, nullptr, affinity);
	return virq;
}

unsigned int irq_create_direct_mapping(struct irq_domain *domain)
{
	int virq;

	if (!domain)
		domain = irq_default_domain;
	virq = __irq_alloc_descs(-1, 1, 1, 0, nullptr, nullptr);
	if (!virq) {
		pr_debug("irq: create_direct virq allocation failed\n");
		return 0;
	}
	if ((unsigned int)virq >= domain->revmap_direct_max_irq) {
		pr_err("irq: ERROR: no free irqs available below %i maximum\n", domain->revmap_direct_max_irq);
		if (virq > 0)
			irq_free_desc((unsigned int)virq);
		return 0;
	}
	pr_debug("irq: create_direct obtained virq %d\n", virq);
	if (irq_domain_associate(domain, (unsigned int)virq, (irq_hw_number_t)virq)) {
		irq_free_desc((unsigned int)virq);
		return 0;
	}
	return (unsigned int)virq;
}
EXPORT_SYMBOL_GPL(irq_create_direct_mapping);

unsigned int irq_create_mapping(struct irq_domain *domain, irq_hw_number_t hwirq)
{
	int virq;

	pr_debug("irq: irq_create_mapping(0x%p, 0x%lx)\n", domain, hwirq);
	if (!domain)
		domain = irq_default_domain;
	if (!domain) {
		WARN(1, "%s(, %lx) called with NULL domain\n", "irq_create_mapping", hwirq);
		return 0;
	}
	pr_debug("irq: -> using domain @%p\n", domain);

	virq = (int)irq_find_mapping(domain, hwirq);
	if (virq) {
		pr_debug("irq: -> existing mapping on virq %d\n", virq);
		return (unsigned int)virq;
	}
	virq = irq_domain_alloc_descs(-1, 1, hwirq, 0, nullptr);
	if (virq <= 0) {
		pr_debug("irq: -> virq allocation failed\n");
		return 0;
	}
	if (irq_domain_associate(domain, (unsigned int)virq, hwirq)) {
		irq_free_desc((unsigned int)virq);
		return 0;
	}
	pr_debug("irq: irq %lu on domain %s mapped to virtual irq %u\n", hwirq, domain->name, virq);
	return (unsigned int)virq;
}
EXPORT_SYMBOL_GPL(irq_create_mapping);

int irq_create_strict_mappings(struct irq_domain *domain, unsigned int irq_base,
			       irq_hw_number_t hwirq_base, int count)
{
	int ret = __irq_alloc_descs((int)irq_base, irq_base, (unsigned int)count, 0, nullptr, nullptr);

	if (ret < 0)
		return ret;
	irq_domain_associate_many(domain, irq_base, hwirq_base, count);
	return 0;
}
EXPORT_SYMBOL_GPL(irq_create_strict_mappings);

struct irq_domain *irq_domain_add_simple(struct device_node *of_node, unsigned int size,
					 unsigned int first_irq, const struct irq_domain_ops *ops,
					 void *host_data)
{
	struct irq_domain *domain = __irq_domain_add(of_node_to_fwnode(of_node), (int)size, size, 0, ops,
						     host_data);

	if (domain && first_irq > 0) {
		int rc = __irq_alloc_descs((int)first_irq, first_irq, size, 0, nullptr, nullptr);
		if (rc < 0)
			pr_info("irq: Cannot allocate irq_descs @ IRQ%d, assuming pre-allocated\n", first_irq);
		irq_domain_associate_many(domain, first_irq, 0, (int)size);
	}
	return domain;
}
EXPORT_SYMBOL_GPL(irq_domain_add_simple);

struct irq_domain *irq_domain_add_legacy(struct device_node *of_node, unsigned int size,
					 unsigned int first_irq, irq_hw_number_t first_hwirq,
					 const struct irq_domain_ops *ops, void *host_data)
{
	struct irq_domain *domain = __irq_domain_add(of_node_to_fwnode(of_node), (int)(first_hwirq + size),
						     first_hwirq + size, 0, ops, host_data);

	if (domain)
		irq_domain_associate_many(domain, first_irq, first_hwirq, (int)size);
	return domain;
}
EXPORT_SYMBOL_GPL(irq_domain_add_legacy);

/* Specifier translation. */

static int irq_domain_translate(struct irq_domain *d, struct irq_fwspec *fwspec, irq_hw_number_t *hwirq,
				unsigned int *type)
{
	if (d->ops->translate)
		return d->ops->translate(d, fwspec, hwirq, type);
	if (d->ops->xlate)
		return d->ops->xlate(d, to_of_node(fwspec->fwnode), fwspec->param,
				     (unsigned int)fwspec->param_count, hwirq, type);
	*hwirq = fwspec->param[0];
	return 0;
}

unsigned int irq_create_fwspec_mapping(struct irq_fwspec *fwspec)
{
	struct irq_domain *domain;
	struct irq_data *irq_data;
	irq_hw_number_t hwirq;
	unsigned int type = IRQ_TYPE_NONE;
	int virq;
	const char *node_name = of_node_full_name_or(to_of_node(fwspec->fwnode), "<no-node>");

	if (fwspec->fwnode) {
		domain = irq_find_matching_fwspec(fwspec, DOMAIN_BUS_WIRED);
		if (!domain)
			domain = irq_find_matching_fwspec(fwspec, DOMAIN_BUS_ANY);
	} else {
		domain = irq_default_domain;
	}
	if (!domain) {
		pr_warn("irq: no irq domain found for %s !\n", node_name);
		return 0;
	}
	if (irq_domain_translate(domain, fwspec, &hwirq, &type))
		return 0;
	if (WARN_ON(type & ~IRQ_TYPE_SENSE_MASK))
		type &= IRQ_TYPE_SENSE_MASK;

	virq = (int)irq_find_mapping(domain, hwirq);
	if (virq) {
		if (type == IRQ_TYPE_NONE || type == irq_get_trigger_type((unsigned int)virq))
			return (unsigned int)virq;
		if (irq_get_trigger_type((unsigned int)virq) == IRQ_TYPE_NONE) {
			irq_data = irq_get_irq_data((unsigned int)virq);
			if (!irq_data)
				return 0;
			irqd_set_trigger_type(irq_data, type);
			return (unsigned int)virq;
		}
		pr_warn("irq: type mismatch, failed to map hwirq-%lu for %s!\n", hwirq, node_name);
		return 0;
	}

	if (irq_domain_is_hierarchy(domain)) {
		virq = __irq_domain_alloc_irqs(domain, -1, 1, -1, fwspec, false, nullptr);
		if (virq <= 0)
			return 0;
	} else {
		virq = (int)irq_create_mapping(domain, hwirq);
		if (!virq)
			return 0;
	}

	irq_data = irq_get_irq_data((unsigned int)virq);
	if (!irq_data) {
		if (irq_domain_is_hierarchy(domain))
			irq_domain_free_irqs((unsigned int)virq, 1);
		else
			irq_dispose_mapping((unsigned int)virq);
		return 0;
	}
	irqd_set_trigger_type(irq_data, type);
	return (unsigned int)virq;
}
EXPORT_SYMBOL_GPL(irq_create_fwspec_mapping);

unsigned int irq_create_of_mapping(struct of_phandle_args *irq_data)
{
	struct irq_fwspec fwspec = {};

	fwspec.fwnode = of_node_to_fwnode(irq_data->np);
	fwspec.param_count = irq_data->args_count;
	for (int i = 0; i < irq_data->args_count && i < IRQ_DOMAIN_IRQ_SPEC_PARAMS; i++)
		fwspec.param[i] = irq_data->args[i];
	return irq_create_fwspec_mapping(&fwspec);
}
EXPORT_SYMBOL_GPL(irq_create_of_mapping);

void irq_dispose_mapping(unsigned int virq)
{
	struct irq_data *irq_data = irq_get_irq_data(virq);
	struct irq_domain *domain;

	if (!virq || !irq_data)
		return;
	domain = irq_data->domain;
	if (WARN_ON(domain == nullptr))
		return;
	if (irq_domain_is_hierarchy(domain)) {
		irq_domain_free_irqs(virq, 1);
	} else {
		irq_domain_disassociate(domain, virq);
		irq_free_desc(virq);
	}
}
EXPORT_SYMBOL_GPL(irq_dispose_mapping);

/* Hierarchies. */

struct irq_domain *irq_domain_create_hierarchy(struct irq_domain *parent, unsigned int flags,
					       unsigned int size, struct fwnode_handle *fwnode,
					       const struct irq_domain_ops *ops, void *host_data)
{
	struct irq_domain *domain;

	if (size)
		domain = irq_domain_create_linear(fwnode, size, ops, host_data);
	else
		domain = irq_domain_create_tree(fwnode, ops, host_data);
	if (domain) {
		domain->parent = parent;
		domain->flags |= flags;
	}
	return domain;
}
EXPORT_SYMBOL_GPL(irq_domain_create_hierarchy);

struct irq_data *irq_domain_get_irq_data(struct irq_domain *domain, unsigned int virq)
{
	for (struct irq_data *d = irq_get_irq_data(virq); d; d = d->parent_data)
		if (d->domain == domain)
			return d;
	return nullptr;
}
EXPORT_SYMBOL_GPL(irq_domain_get_irq_data);

int irq_domain_set_hwirq_and_chip(struct irq_domain *domain, unsigned int virq, irq_hw_number_t hwirq,
				  struct irq_chip *chip, void *chip_data)
{
	struct irq_data *irq_data = irq_domain_get_irq_data(domain, virq);

	if (!irq_data)
		return -ENOENT;
	irq_data->hwirq = hwirq;
	irq_data->chip = chip ? chip : &no_irq_chip;
	irq_data->chip_data = chip_data;
	return 0;
}
EXPORT_SYMBOL_GPL(irq_domain_set_hwirq_and_chip);

void irq_domain_set_info(struct irq_domain *domain, unsigned int virq, irq_hw_number_t hwirq,
			 struct irq_chip *chip, void *chip_data, irq_flow_handler_t handler,
			 void *handler_data, const char *handler_name)
{
	irq_domain_set_hwirq_and_chip(domain, virq, hwirq, chip, chip_data);
	__irq_set_handler(virq, handler, 0, handler_name);
	irq_set_handler_data(virq, handler_data);
}
EXPORT_SYMBOL(irq_domain_set_info);

void irq_domain_reset_irq_data(struct irq_data *irq_data)
{
	irq_data->hwirq = 0;
	irq_data->chip = &no_irq_chip;
	irq_data->chip_data = nullptr;
}

static void irq_domain_free_irq_data(unsigned int virq, unsigned int nr_irqs);

/* Adds one inner level per parent domain below the descriptor's own level. */
static int irq_domain_alloc_irq_data(struct irq_domain *domain, unsigned int virq, unsigned int nr_irqs)
{
	for (unsigned int i = 0; i < nr_irqs; i++) {
		struct irq_data *irq_data = irq_get_irq_data(virq + i);

		irq_data->domain = domain;
		for (struct irq_domain *parent = domain->parent; parent; parent = parent->parent) {
			struct irq_data *p = (struct irq_data *)kzalloc(sizeof(*p), GFP_KERNEL);

			if (!p) {
				irq_domain_free_irq_data(virq, i + 1);
				return -ENOMEM;
			}
			p->irq = virq + i;
			p->domain = parent;
			p->common = irq_data->common;
			p->chip = &no_irq_chip;
			irq_data->parent_data = p;
			irq_data = p;
		}
	}
	return 0;
}

static void irq_domain_free_irq_data(unsigned int virq, unsigned int nr_irqs)
{
	for (unsigned int i = 0; i < nr_irqs; i++) {
		struct irq_data *irq_data = irq_get_irq_data(virq + i);
		struct irq_data *tmp = irq_data->parent_data;

		irq_data->parent_data = nullptr;
		irq_data->domain = nullptr;
		while (tmp) {
			struct irq_data *next = tmp->parent_data;
			kfree(tmp);
			tmp = next;
		}
	}
}

static int irq_domain_alloc_irqs_hierarchy(struct irq_domain *domain, unsigned int irq_base,
					   unsigned int nr_irqs, void *arg)
{
	if (!domain->ops->alloc) {
		pr_debug("irq: domain->ops->alloc() is NULL\n");
		return -ENOSYS;
	}
	return domain->ops->alloc(domain, irq_base, nr_irqs, arg);
}

/* One free call per virq that has a level in this domain. */
static void irq_domain_free_irqs_hierarchy(struct irq_domain *domain, unsigned int irq_base,
					   unsigned int nr_irqs)
{
	if (!domain->ops->free)
		return;
	for (unsigned int i = 0; i < nr_irqs; i++)
		if (irq_domain_get_irq_data(domain, irq_base + i))
			domain->ops->free(domain, irq_base + i, 1);
}

int irq_domain_alloc_irqs_parent(struct irq_domain *domain, unsigned int irq_base, unsigned int nr_irqs,
				 void *arg)
{
	if (!domain->parent)
		return -ENOSYS;
	return irq_domain_alloc_irqs_hierarchy(domain->parent, irq_base, nr_irqs, arg);
}
EXPORT_SYMBOL_GPL(irq_domain_alloc_irqs_parent);

void irq_domain_free_irqs_parent(struct irq_domain *domain, unsigned int irq_base, unsigned int nr_irqs)
{
	if (domain->parent)
		irq_domain_free_irqs_hierarchy(domain->parent, irq_base, nr_irqs);
}
EXPORT_SYMBOL_GPL(irq_domain_free_irqs_parent);

void irq_domain_free_irqs_common(struct irq_domain *domain, unsigned int virq, unsigned int nr_irqs)
{
	for (unsigned int i = 0; i < nr_irqs; i++) {
		struct irq_data *irq_data = irq_domain_get_irq_data(domain, virq + i);
		if (irq_data)
			irq_domain_reset_irq_data(irq_data);
	}
	irq_domain_free_irqs_parent(domain, virq, nr_irqs);
}

void irq_domain_free_irqs_top(struct irq_domain *domain, unsigned int virq, unsigned int nr_irqs)
{
	for (unsigned int i = 0; i < nr_irqs; i++) {
		irq_set_handler_data(virq + i, nullptr);
		irq_set_handler(virq + i, nullptr);
	}
	irq_domain_free_irqs_common(domain, virq, nr_irqs);
}

static void irq_domain_insert_irq(unsigned int virq)
{
	for (struct irq_data *data = irq_get_irq_data(virq); data; data = data->parent_data) {
		struct irq_domain *domain = data->domain;

		domain->mapcount++;
		irq_domain_set_mapping(domain, data->hwirq, data);
		if (!domain->name && data->chip)
			domain->name = data->chip->name;
	}
	irq_clear_status_flags(virq, IRQ_NOREQUEST);
}

static void irq_domain_remove_irq(unsigned int virq)
{
	irq_set_status_flags(virq, IRQ_NOREQUEST);
	irq_set_chip_and_handler(virq, nullptr, nullptr);
	synchronize_irq(virq);
	smp_mb();
	for (struct irq_data *data = irq_get_irq_data(virq); data; data = data->parent_data) {
		data->domain->mapcount--;
		irq_domain_clear_mapping(data->domain, data->hwirq);
	}
}

int __irq_domain_alloc_irqs(struct irq_domain *domain, int irq_base, unsigned int nr_irqs, int node,
			    void *arg, bool realloc, const struct cpumask *affinity)
{
	int i, ret, virq;

	if (!domain) {
		domain = irq_default_domain;
		if (WARN(!domain, "domain is NULL; cannot allocate IRQ\n"))
			return -EINVAL;
	}
	if (realloc && irq_base >= 0) {
		virq = irq_base;
	} else {
		virq = irq_domain_alloc_descs(irq_base, nr_irqs, 0, node, affinity);
		if (virq < 0) {
			pr_debug("irq: cannot allocate IRQ(base %d, count %d)\n", irq_base, nr_irqs);
			return virq;
		}
	}

	/* Level data is made before the mutex; a failure has freed what it made. */
	if (irq_domain_alloc_irq_data(domain, (unsigned int)virq, nr_irqs)) {
		pr_debug("irq: cannot allocate memory for IRQ%d\n", virq);
		ret = -ENOMEM;
		goto out_free_desc;
	}

	mutex_lock(&irq_domain_mutex);
	ret = irq_domain_alloc_irqs_hierarchy(domain, (unsigned int)virq, nr_irqs, arg);
	if (ret < 0) {
		mutex_unlock(&irq_domain_mutex);
		goto out_free_data;
	}
	for (i = 0; i < (int)nr_irqs; i++)
		irq_domain_insert_irq((unsigned int)(virq + i));
	mutex_unlock(&irq_domain_mutex);
	return virq;

out_free_data:
	irq_domain_free_irq_data((unsigned int)virq, nr_irqs);
out_free_desc:
	if (!(realloc && irq_base >= 0))
		irq_free_descs((unsigned int)virq, nr_irqs);
	return ret;
}
EXPORT_SYMBOL_GPL(__irq_domain_alloc_irqs);

void irq_domain_free_irqs(unsigned int virq, unsigned int nr_irqs)
{
	struct irq_data *data = irq_get_irq_data(virq);

	if (WARN(!data || !data->domain || !data->domain->ops->alloc,
		 "NULL pointer, cannot free irq\n"))
		return;
	mutex_lock(&irq_domain_mutex);
	for (unsigned int i = 0; i < nr_irqs; i++)
		irq_domain_remove_irq(virq + i);
	irq_domain_free_irqs_hierarchy(data->domain, virq, nr_irqs);
	mutex_unlock(&irq_domain_mutex);
	irq_domain_free_irq_data(virq, nr_irqs);
	irq_free_descs(virq, nr_irqs);
}

/* Activation: inner levels first, undone in reverse on failure. */

static void __irq_domain_deactivate_irq(struct irq_data *irq_data)
{
	if (irq_data && irq_data->domain) {
		struct irq_domain *domain = irq_data->domain;

		if (domain->ops->deactivate)
			domain->ops->deactivate(domain, irq_data);
		if (irq_data->parent_data)
			__irq_domain_deactivate_irq(irq_data->parent_data);
	}
}

static int __irq_domain_activate_irq(struct irq_data *irqd, bool reserve)
{
	int ret = 0;

	if (irqd && irqd->domain) {
		struct irq_domain *domain = irqd->domain;

		if (irqd->parent_data)
			ret = __irq_domain_activate_irq(irqd->parent_data, reserve);
		if (!ret && domain->ops->activate) {
			ret = domain->ops->activate(domain, irqd, reserve);
			if (ret && irqd->parent_data)
				__irq_domain_deactivate_irq(irqd->parent_data);
		}
	}
	return ret;
}

int irq_domain_activate_irq(struct irq_data *irq_data, bool reserve)
{
	int ret = 0;

	if (!irqd_is_activated(irq_data))
		ret = __irq_domain_activate_irq(irq_data, reserve);
	if (!ret)
		irqd_set(irq_data, IRQD_ACTIVATED);
	return ret;
}

void irq_domain_deactivate_irq(struct irq_data *irq_data)
{
	if (irqd_is_activated(irq_data)) {
		__irq_domain_deactivate_irq(irq_data);
		irqd_clear(irq_data, IRQD_ACTIVATED);
	}
}

/*
 * A tree slot that pointed at a level whose contents moved to another
 * irq_data must follow it; linear slots hold the number and need nothing.
 */
static void irq_domain_fix_revmap(struct irq_data *d)
{
	void __rcu **slot;

	if (d->hwirq < d->domain->revmap_size)
		return;
	mutex_lock(&d->domain->revmap_tree_mutex);
	slot = radix_tree_lookup_slot(&d->domain->revmap_tree, d->hwirq);
	if (slot)
		radix_tree_replace_slot(&d->domain->revmap_tree, slot, d);
	mutex_unlock(&d->domain->revmap_tree_mutex);
}

/* Puts domain on top of virq, whose outermost level belongs to domain's parent. */
int irq_domain_push_irq(struct irq_domain *domain, int virq, void *arg)
{
	struct irq_data *child_irq_data, *irq_data = irq_get_irq_data((unsigned int)virq);
	struct irq_desc *desc = irq_to_desc((unsigned int)virq);
	int ret;

	if (!desc)
		return -EINVAL;
	if (WARN_ON(desc->action))
		return -EBUSY;
	if (!domain)
		return -EINVAL;
	if (WARN_ON(!irq_domain_is_hierarchy(domain)))
		return -EINVAL;
	if (!irq_data || domain->parent != irq_data->domain)
		return -EINVAL;

	child_irq_data = (struct irq_data *)kzalloc(sizeof(*child_irq_data), GFP_KERNEL);
	if (!child_irq_data)
		return -ENOMEM;

	mutex_lock(&irq_domain_mutex);
	/* The old outermost level moves into the copy, one level down. */
	*child_irq_data = *irq_data;
	irq_data->parent_data = child_irq_data;
	irq_data->domain = domain;
	irq_data->mask = 0;
	irq_data->hwirq = 0;
	irq_data->chip = nullptr;
	irq_data->chip_data = nullptr;

	ret = irq_domain_alloc_irqs_hierarchy(domain, (unsigned int)virq, 1, arg);
	if (ret) {
		*irq_data = *child_irq_data;
		kfree(child_irq_data);
		goto out;
	}
	irq_domain_fix_revmap(child_irq_data);
	irq_domain_set_mapping(domain, irq_data->hwirq, irq_data);
out:
	mutex_unlock(&irq_domain_mutex);
	return ret;
}
EXPORT_SYMBOL_GPL(irq_domain_push_irq);

/* Takes domain's level, the outermost one, off virq. */
int irq_domain_pop_irq(struct irq_domain *domain, int virq)
{
	struct irq_data *tmp_irq_data, *irq_data = irq_get_irq_data((unsigned int)virq);
	struct irq_data *parent_irq_data;
	struct irq_desc *desc = irq_to_desc((unsigned int)virq);

	if (!desc)
		return -EINVAL;
	if (WARN_ON(desc->action))
		return -EBUSY;
	if (!domain || !irq_data)
		return -EINVAL;
	tmp_irq_data = irq_domain_get_irq_data(domain, (unsigned int)virq);
	if (WARN_ON(tmp_irq_data != irq_data || irq_data->domain != domain))
		return -EINVAL;
	parent_irq_data = irq_data->parent_data;
	if (WARN_ON(!parent_irq_data))
		return -EINVAL;

	mutex_lock(&irq_domain_mutex);
	irq_data->parent_data = nullptr;
	irq_domain_clear_mapping(domain, irq_data->hwirq);
	irq_domain_free_irqs_hierarchy(domain, (unsigned int)virq, 1);
	/* The parent's level becomes the outermost one again. */
	*irq_data = *parent_irq_data;
	irq_domain_fix_revmap(irq_data);
	mutex_unlock(&irq_domain_mutex);

	kfree(parent_irq_data);
	return 0;
}
EXPORT_SYMBOL_GPL(irq_domain_pop_irq);

/* Whether domain or one of its ancestors isolates MSIs (remaps them). */
bool irq_domain_hierarchical_is_msi_remap(struct irq_domain *domain)
{
	for (; domain; domain = domain->parent)
		if (domain->flags & IRQ_DOMAIN_FLAG_MSI_REMAP)
			return true;
	return false;
}

/* False when some MSI domain lacks remapping at every level of its stack. */
bool irq_domain_check_msi_remap(void)
{
	struct irq_domain *h;
	bool ret = true;

	mutex_lock(&irq_domain_mutex);
	list_for_each_entry(h, &irq_domain_list, link) {
		if ((h->flags & IRQ_DOMAIN_FLAG_MSI) && !irq_domain_hierarchical_is_msi_remap(h)) {
			ret = false;
			break;
		}
	}
	mutex_unlock(&irq_domain_mutex);
	return ret;
}
EXPORT_SYMBOL_GPL(irq_domain_check_msi_remap);
