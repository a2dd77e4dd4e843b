// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the push/pop and MSI-isolation tests: two tree domains,
 * "base" and "top" (top's parent is base), whose callbacks log, and MSI
 * domains stacked on a parent with or without remapping.
 */
#include <norva/errno.h>
#include <norva/interrupt.h>
#include <norva/irq.h>
#include <norva/irqdesc.h>
#include <norva/irqdomain.h>
#include <norva/radix-tree.h>
#include <norva/string.h>

extern "C" {

static char pp_log[256];
static void pplog(const char *w)
{
	if (strlen(pp_log) + strlen(w) + 2 < sizeof(pp_log)) {
		if (pp_log[0])
			strcat(pp_log, " ");
		strcat(pp_log, w);
	}
}
const char *kpp_log(void) { return pp_log; }

static void pp_noop(struct irq_data *d) {}
static struct irq_chip base_chip = {.name = "base", .irq_mask = pp_noop, .irq_unmask = pp_noop};
static struct irq_chip top_chip = {.name = "top", .irq_mask = pp_noop, .irq_unmask = pp_noop};
static int top_fail;
static struct irq_domain *base_d, *top_d, *flat_d;

static int base_alloc(struct irq_domain *d, unsigned int virq, unsigned int nr, void *arg)
{
	pplog("alloc-base");
	for (unsigned int i = 0; i < nr; i++)
		irq_domain_set_info(d, virq + i, 1000 + virq + i, &base_chip, nullptr, handle_simple_irq, nullptr,
				    nullptr);
	return 0;
}
static void base_free(struct irq_domain *d, unsigned int virq, unsigned int nr)
{
	pplog("free-base");
	irq_domain_free_irqs_common(d, virq, nr);
}
/* The pushed level fills only itself: its parent's level exists already. */
static int top_alloc(struct irq_domain *d, unsigned int virq, unsigned int nr, void *arg)
{
	pplog("alloc-top");
	if (top_fail)
		return top_fail;
	return irq_domain_set_hwirq_and_chip(d, virq, 2000 + virq, &top_chip, nullptr);
}
static void top_free(struct irq_domain *d, unsigned int virq, unsigned int nr)
{
	pplog("free-top");
	irq_domain_free_irqs_common(d, virq, nr);
}
static const struct irq_domain_ops base_ops = {.alloc = base_alloc, .free = base_free};
static const struct irq_domain_ops top_ops = {.alloc = top_alloc, .free = top_free};
static const struct irq_domain_ops flat_ops = {.xlate = irq_domain_xlate_onecell};

void kpp_setup(void)
{
	if (!base_d) {
		base_d = irq_domain_create_hierarchy(nullptr, 0, 0, nullptr, &base_ops, nullptr);
		top_d = irq_domain_create_hierarchy(base_d, 0, 0, nullptr, &top_ops, nullptr);
		flat_d = irq_domain_create_tree(nullptr, &flat_ops, nullptr);
	}
	top_fail = 0;
	pp_log[0] = 0;
}
void kpp_top_fail(int err) { top_fail = err; }
void kpp_log_clear(void) { pp_log[0] = 0; }

static struct irq_domain *dom(int which) { return which == 0 ? base_d : which == 1 ? top_d : flat_d; }

int kpp_alloc_base(void) { return irq_domain_alloc_irqs(base_d, 1, 0, nullptr); }
int kpp_push(int which, int virq) { return irq_domain_push_irq(dom(which), virq, nullptr); }
int kpp_pop(int which, int virq) { return irq_domain_pop_irq(dom(which), virq); }
void kpp_free(unsigned int virq) { irq_domain_free_irqs(virq, 1); }

/* The outermost level's domain (0 base, 1 top, -1 other) and hwirq, and the depth. */
int kpp_outer(unsigned int virq, unsigned long *hwirq)
{
	struct irq_data *d = irq_get_irq_data(virq);

	*hwirq = d->hwirq;
	return d->domain == base_d ? 0 : d->domain == top_d ? 1 : -1;
}
int kpp_depth(unsigned int virq)
{
	int n = 0;
	for (struct irq_data *d = irq_get_irq_data(virq); d; d = d->parent_data)
		n++;
	return n;
}
const char *kpp_outer_chip(unsigned int virq) { return irq_get_irq_data(virq)->chip->name; }
unsigned int kpp_find(int which, unsigned long hwirq) { return irq_find_mapping(dom(which), hwirq); }

/* Whether the domain's tree entry for hwirq is exactly virq's level of that domain. */
bool kpp_tree_points_at_level(int which, unsigned long hwirq, unsigned int virq)
{
	struct irq_domain *d = dom(which);
	void *entry = radix_tree_lookup(&d->revmap_tree, hwirq);

	return entry && entry == irq_domain_get_irq_data(d, virq);
}

static irqreturn_t pp_handler(int irq, void *dev) { return IRQ_HANDLED; }
int kpp_request(unsigned int virq) { return request_irq(virq, pp_handler, 0, "pp", &pp_log); }
void kpp_free_irq(unsigned int virq) { free_irq(virq, &pp_log); }

/*
 * MSI isolation: a parent domain with the given flags and an MSI domain
 * stacked on it; removed again by kpp_msi_remove.
 */
static struct irq_domain *msi_parent, *msi_child;
void kpp_msi_stack(unsigned int parent_flags, unsigned int child_flags)
{
	msi_parent = irq_domain_create_hierarchy(nullptr, parent_flags, 0, nullptr, &base_ops, nullptr);
	msi_child = irq_domain_create_hierarchy(msi_parent, child_flags, 0, nullptr, &top_ops, nullptr);
}
void kpp_msi_remove(void)
{
	irq_domain_remove(msi_child);
	irq_domain_remove(msi_parent);
}
bool kpp_check_msi_remap(void) { return irq_domain_check_msi_remap(); }
bool kpp_child_is_msi_remap(void) { return irq_domain_hierarchical_is_msi_remap(msi_child); }
bool kpp_none_is_msi_remap(void) { return irq_domain_hierarchical_is_msi_remap(nullptr); }
}
