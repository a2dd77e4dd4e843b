// SPDX-License-Identifier: GPL-2.0
/*
 * Initialising the device tree's interrupt controllers from a match table,
 * every controller after its parent.
 */
#include <norva/init.h>
#include <norva/irqchip.h>
#include <norva/list.h>
#include <norva/of.h>
#include <norva/of_irq.h>
#include <norva/errno.h>
#include <norva/irqdomain.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/string.h>

/* The node whose "phandle" is ph, searched from np down; NULL if none. */
static struct device_node *find_by_phandle(struct device_node *np, phandle ph)
{
	for (; np; np = np->sibling) {
		if (np->phandle == ph)
			return np;
		struct device_node *found = find_by_phandle(np->child, ph);
		if (found)
			return found;
	}
	return nullptr;
}

static u32 be32_at(const void *p) { return __builtin_bswap32(*(const u32 *)p); }

/* The next node of the parent search: the one "interrupt-parent" names, else the tree parent. */
static struct device_node *irq_parent_step(struct device_node *np)
{
	int len;
	const void *ph = of_get_property(np, "interrupt-parent", &len);

	return ph && len >= 4 ? find_by_phandle(of_root, be32_at(ph)) : np->parent;
}

/*
 * The controller a node's interrupts go to: the node its "interrupt-parent"
 * names, else its tree parent; from a node without "#interrupt-cells" the
 * search goes on the same way. A device under a cascaded controller so
 * resolves to that controller, not to the controller's own parent. The
 * tree is outside input: "interrupt-parent" links that come round to a
 * node already passed (a second cursor at half the pace meets the first)
 * give no parent instead of a search without end.
 */
static struct device_node *irq_find_parent(struct device_node *child)
{
	struct device_node *np = child, *slow = child;
	bool move_slow = false;

	while (np) {
		np = irq_parent_step(np);
		if (np && of_find_property(np, "#interrupt-cells", nullptr))
			return np;
		if (move_slow)
			slow = irq_parent_step(slow);
		move_slow = !move_slow;
		if (np && np == slow) {
			pr_err("OF: interrupt-parent loop at %pOF\n", np);
			return nullptr;
		}
	}
	return nullptr;
}

static bool node_available(const struct device_node *np)
{
	const char *status;

	if (of_property_read_string(np, "status", &status))
		return true;
	return !strcmp(status, "okay") || !strcmp(status, "ok");
}

/* The first row whose compatible is one of the node's compatible strings. */
static const struct of_device_id *match_node(const struct of_device_id *matches,
					     const struct device_node *np)
{
	int len;
	const char *compat = (const char *)of_get_property(np, "compatible", &len);

	if (!compat)
		return nullptr;
	for (const struct of_device_id *m = matches; m->compatible[0] || m->name[0] || m->type[0]; m++)
		for (const char *c = compat, *end = compat + len; c < end;) {
			size_t n = of_string_span(c, end);

			if (!n)
				break;
			if (!strcmp(c, m->compatible))
				return m;
			c += n;
		}
	return nullptr;
}

struct of_intc_desc {
	struct list_head list;
	of_irq_init_cb_t irq_init_cb;
	struct device_node *dev;
	struct device_node *interrupt_parent;
};

static void collect(struct device_node *np, const struct of_device_id *matches, struct list_head *list)
{
	for (; np; np = np->sibling) {
		const struct of_device_id *m;

		if (of_find_property(np, "interrupt-controller", nullptr) && node_available(np) &&
		    (m = match_node(matches, np))) {
			if (!m->data) {
				pr_warn("of_irq_init: no init function for %s\n", np->full_name);
			} else {
				struct of_intc_desc *desc = (struct of_intc_desc *)kzalloc(sizeof(*desc), GFP_KERNEL);
				if (desc) {
					desc->irq_init_cb = (of_irq_init_cb_t)m->data;
					desc->dev = np;
					desc->interrupt_parent = irq_find_parent(np);
					if (desc->interrupt_parent == np)
						desc->interrupt_parent = nullptr;
					list_add_tail(&desc->list, list);
				}
			}
		}
		collect(np->child, matches, list);
	}
}

void __init of_irq_init(const struct of_device_id *matches)
{
	LIST_HEAD(intc_desc_list);
	LIST_HEAD(intc_parent_list);
	struct of_intc_desc *desc, *temp;
	struct device_node *parent = nullptr;

	if (!of_root)
		return;
	collect(of_root, matches, &intc_desc_list);

	/* Roots first, then the children of each controller in the order the parents came up. */
	while (!list_empty(&intc_desc_list)) {
		list_for_each_entry_safe(desc, temp, &intc_desc_list, list) {
			int ret;

			if (desc->interrupt_parent != parent)
				continue;
			list_del(&desc->list);
			of_node_set_flag(desc->dev, OF_POPULATED);
			ret = desc->irq_init_cb(desc->dev, desc->interrupt_parent);
			if (ret) {
				desc->dev->_flags &= ~(1UL << OF_POPULATED);
				kfree(desc);
				continue;
			}
			list_add_tail(&desc->list, &intc_parent_list);
		}

		desc = list_first_entry_or_null(&intc_parent_list, struct of_intc_desc, list);
		if (!desc) {
			pr_err("OF: of_irq_init: children remain, but no parents\n");
			break;
		}
		list_del(&desc->list);
		parent = desc->dev;
		kfree(desc);
	}

	list_for_each_entry_safe(desc, temp, &intc_parent_list, list) {
		list_del(&desc->list);
		kfree(desc);
	}
	list_for_each_entry_safe(desc, temp, &intc_desc_list, list) {
		list_del(&desc->list);
		kfree(desc);
	}
}

/* ---- A node's own interrupts ---- */

/* The cells of a u32 property, or -1 when it is missing or shorter than a cell. */
static int read_cells(const struct device_node *np, const char *name)
{
	int len;
	const void *p = of_get_property(np, name, &len);

	return p && len >= 4 ? (int)be32_at(p) : -1;
}

int of_irq_parse_raw(const __be32 *addr, struct of_phandle_args *out_irq)
{
	struct device_node *ipar, *tnode, *newpar = nullptr;
	__be32 initial_match_array[IRQ_DOMAIN_IRQ_SPEC_PARAMS];
	const __be32 *match_array = initial_match_array;
	const __be32 *imap, *imask;
	static const __be32 dummy_imask[IRQ_DOMAIN_IRQ_SPEC_PARAMS] = {
		~0U, ~0U, ~0U, ~0U, ~0U, ~0U, ~0U, ~0U, ~0U, ~0U, ~0U, ~0U, ~0U, ~0U, ~0U, ~0U,
	};
	int intsize, addrsize, newintsize = 0, newaddrsize = 0, imaplen, match, i;

	/* The first node with "#interrupt-cells", through interrupt parents. */
	ipar = out_irq->np;
	while (ipar && read_cells(ipar, "#interrupt-cells") < 0)
		ipar = irq_find_parent(ipar);
	if (!ipar) {
		pr_debug("OF:  -> no parent found !\n");
		return -EINVAL;
	}
	intsize = read_cells(ipar, "#interrupt-cells");
	pr_debug("OF: of_irq_parse_raw: ipar=%pOF, size=%d\n", ipar, intsize);
	if (out_irq->args_count != intsize)
		return -EINVAL;

	/* The unit-address size: the first "#address-cells" up the tree, else 2. */
	addrsize = 2;
	for (tnode = ipar; tnode; tnode = tnode->parent) {
		int cells = read_cells(tnode, "#address-cells");

		if (cells >= 0) {
			addrsize = cells;
			break;
		}
	}
	pr_debug("OF:  -> addrsize=%d\n", addrsize);
	if (WARN_ON(addrsize + intsize > IRQ_DOMAIN_IRQ_SPEC_PARAMS))
		return -EFAULT;

	/* The key: unit address, then the specifier, big-endian. */
	for (i = 0; i < addrsize; i++)
		initial_match_array[i] = addr ? addr[i] : 0;
	for (i = 0; i < intsize; i++)
		initial_match_array[addrsize + i] = __builtin_bswap32(out_irq->args[i]);

	while (ipar) {
		if (of_find_property(ipar, "interrupt-controller", nullptr)) {
			pr_debug("OF:  -> got it !\n");
			return 0;
		}
		if (addrsize && !addr) {
			pr_debug("OF:  -> no reg passed in when needed !\n");
			return -EINVAL;
		}
		imap = (const __be32 *)of_get_property(ipar, "interrupt-map", &imaplen);
		if (!imap) {
			pr_debug("OF:  -> no map, getting parent\n");
			newpar = irq_find_parent(ipar);
			goto skiplevel;
		}
		imaplen /= (int)sizeof(u32);
		imask = (const __be32 *)of_get_property(ipar, "interrupt-map-mask", nullptr);
		if (!imask)
			imask = dummy_imask;

		match = 0;
		while (imaplen > (addrsize + intsize + 1) && !match) {
			match = 1;
			for (i = 0; i < (addrsize + intsize); i++, imaplen--)
				match &= !((match_array[i] ^ *imap++) & imask[i]);
			pr_debug("OF:  -> match=%d (imaplen=%d)\n", match, imaplen);

			newpar = find_by_phandle(of_root, be32_at(imap));
			imap++;
			--imaplen;
			if (!newpar) {
				pr_debug("OF:  -> imap parent not found !\n");
				return -EINVAL;
			}
			if (!node_available(newpar))
				match = 0;

			newintsize = read_cells(newpar, "#interrupt-cells");
			if (newintsize < 0) {
				pr_debug("OF:  -> parent lacks #interrupt-cells!\n");
				return -EINVAL;
			}
			newaddrsize = read_cells(newpar, "#address-cells");
			if (newaddrsize < 0)
				newaddrsize = 0;
			pr_debug("OF:  -> newintsize=%d, newaddrsize=%d\n", newintsize, newaddrsize);
			if (WARN_ON(newaddrsize + newintsize > IRQ_DOMAIN_IRQ_SPEC_PARAMS))
				return -EFAULT;
			if (imaplen < (newaddrsize + newintsize))
				return -EFAULT;
			imap += newaddrsize + newintsize;
			imaplen -= newaddrsize + newintsize;
			pr_debug("OF:  -> imaplen=%d\n", imaplen);
		}
		if (!match)
			return -EINVAL;

		/* The parent's unit address and specifier are the next key. */
		match_array = imap - newaddrsize - newintsize;
		for (i = 0; i < newintsize; i++)
			out_irq->args[i] = be32_at(imap - newintsize + i);
		out_irq->args_count = intsize = newintsize;
		addrsize = newaddrsize;

	skiplevel:
		pr_debug("OF:  -> new parent: %pOF\n", newpar);
		out_irq->np = newpar;
		ipar = newpar;
		newpar = nullptr;
	}
	return -ENOENT;
}

int of_irq_parse_one(struct device_node *dev, int index, struct of_phandle_args *out_irq)
{
	struct device_node *parent;
	int len, szlen, intsize;
	const u32 *cells;
	const void *sz;

	if (!dev || index < 0)
		return -EINVAL;
	cells = (const u32 *)of_get_property(dev, "interrupts", &len);
	if (!cells)
		return -EINVAL;
	/* A controller may be its own parent: the GIC's maintenance interrupt. */
	parent = irq_find_parent(dev);
	if (!parent)
		return -EINVAL;
	sz = of_get_property(parent, "#interrupt-cells", &szlen);
	if (!sz || szlen < 4)
		return -EINVAL;
	intsize = (int)be32_at(sz);
	if (intsize <= 0 || intsize > IRQ_DOMAIN_IRQ_SPEC_PARAMS)
		return -EINVAL;
	if ((index + 1) * intsize * 4 > len)
		return -EINVAL;

	out_irq->np = parent;
	out_irq->args_count = intsize;
	for (int i = 0; i < intsize; i++)
		out_irq->args[i] = be32_at(cells + index * intsize + i);
	/* Through the interrupt maps of nexus nodes, with the node's unit address. */
	return of_irq_parse_raw((const __be32 *)of_get_property(dev, "reg", nullptr), out_irq);
}

unsigned int irq_of_parse_and_map(struct device_node *dev, int index)
{
	struct of_phandle_args oirq;

	if (of_irq_parse_one(dev, index, &oirq))
		return 0;
	return irq_create_of_mapping(&oirq);
}

int of_irq_get(struct device_node *dev, int index)
{
	struct of_phandle_args oirq;
	int rc = of_irq_parse_one(dev, index, &oirq);

	if (rc)
		return rc;
	/* The controller has not probed yet: ask to be tried again. */
	if (!irq_find_matching_host(oirq.np, DOMAIN_BUS_ANY))
		return -EPROBE_DEFER;
	unsigned int irq = irq_create_of_mapping(&oirq);
	return irq ? (int)irq : -EINVAL;
}

int of_irq_get_byname(struct device_node *dev, const char *name)
{
	const char *names;
	int len, index = 0;

	if (!name)
		return -EINVAL;
	names = (const char *)of_get_property(dev, "interrupt-names", &len);
	for (const char *p = names, *next; p && p < names + len; p = next, index++) {
		size_t n = of_string_span(p, names + len);

		if (!n)
			break;
		next = p + n;
		if (strcmp(p, name))
			continue;
		struct of_phandle_args oirq;
		if (of_irq_parse_one(dev, index, &oirq))
			return -EINVAL;
		/* The controller has not probed yet: ask to be tried again. */
		if (!irq_find_matching_host(oirq.np, DOMAIN_BUS_ANY))
			return -EPROBE_DEFER;
		unsigned int irq = irq_create_of_mapping(&oirq);
		return irq ? (int)irq : -EINVAL;
	}
	return -EINVAL;
}
