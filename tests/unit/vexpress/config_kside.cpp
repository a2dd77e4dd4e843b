// SPDX-License-Identifier: GPL-2.0
/*
 * The configuration-bus fixture: the bus's file is included so its start-up
 * walk (static) can be run. A small device tree is built by hand; the
 * device model's calls are done simply: class devices are records the
 * fixture keeps, populating a node records it, and managed resources are a
 * list the test releases.
 */
#include "../../../drivers/bus/vexpress-config.cpp"

#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>

extern "C" {

/* ---- the device model, done simply ---- */

static struct class_ ks_class;
static int ks_class_creates;
struct class_ *__class_create(struct module *owner, const char *name, struct lock_class_key *key)
{
	ks_class_creates++;
	ks_class.name = name;
	return &ks_class;
}

#define KS_MAX 4
static struct device ks_bridges[KS_MAX];
static char ks_bridge_names[KS_MAX][32];
static int ks_nr_bridges, ks_puts;
struct device *device_create(struct class_ *cls, struct device *parent, dev_t devt, void *drvdata,
			     const char *fmt, ...)
{
	struct device *dev = &ks_bridges[ks_nr_bridges];
	va_list args;

	va_start(args, fmt);
	vsnprintf(ks_bridge_names[ks_nr_bridges], sizeof(ks_bridge_names[0]), fmt, args);
	va_end(args);
	dev->init_name = ks_bridge_names[ks_nr_bridges++];
	dev->parent = parent;
	dev->class_ = cls;
	return dev;
}
void device_unregister(struct device *dev) {}
void put_device(struct device *dev) { ks_puts++; }

struct device *class_find_device(struct class_ *cls, struct device *start, const void *data,
				 int (*match)(struct device *, const void *))
{
	for (int i = 0; i < ks_nr_bridges; i++)
		if (ks_bridges[i].class_ == cls && match(&ks_bridges[i], data))
			return &ks_bridges[i];
	return nullptr;
}

static struct device_node *ks_populated[KS_MAX];
static struct device *ks_populated_parent[KS_MAX];
static int ks_nr_populated;
int of_platform_populate(struct device_node *root, const struct of_device_id *matches,
			 const struct of_dev_auxdata *lookup, struct device *parent)
{
	ks_populated[ks_nr_populated] = root;
	ks_populated_parent[ks_nr_populated++] = parent;
	return 0;
}

/* One managed record at a time: the function device's register map. */
struct ks_devres {
	dr_release_t release;
	struct device *dev;
	unsigned long long data[];
};
static struct ks_devres *ks_res;
void *devres_alloc_node(dr_release_t release, size_t size, gfp_t gfp, int nid)
{
	struct ks_devres *dr = (struct ks_devres *)kzalloc(sizeof(*dr) + size, gfp);
	if (!dr)
		return nullptr;
	dr->release = release;
	return dr->data;
}
void devres_free(void *res) { kfree(container_of((unsigned long long(*)[])res, struct ks_devres, data)); }
void devres_add(struct device *dev, void *res)
{
	ks_res = container_of((unsigned long long(*)[])res, struct ks_devres, data);
	ks_res->dev = dev;
}
void *devm_kmalloc(struct device *dev, size_t size, gfp_t gfp)
{
	static unsigned long long bridge_mem[KS_MAX][4];
	static int used;
	return used < KS_MAX ? memset(bridge_mem[used++], 0, size) : nullptr;
}

void mutex_lock(struct mutex *lock) {}
void mutex_unlock(struct mutex *lock) {}

/* ---- the tree ---- */

struct ks_node {
	struct device_node np;
	struct property props[4];
	__be32 cells[4];
	char compat[32];
};
static struct ks_node ks_nodes[8];
static int ks_nr_nodes;

static struct device_node *ks_add(struct device_node *parent, const char *name)
{
	struct ks_node *n = &ks_nodes[ks_nr_nodes++];
	n->np.name = n->np.full_name = name;
	n->np.parent = parent;
	if (parent) {
		struct device_node **link = &parent->child;
		while (*link)
			link = &(*link)->sibling;
		*link = &n->np;
	}
	return &n->np;
}

static void ks_prop(struct device_node *np, const char *name, void *value, int length)
{
	struct ks_node *n = container_of(np, struct ks_node, np);
	int i = 0;
	while (n->props[i].name)
		i++;
	n->props[i].name = (char *)name;
	n->props[i].value = value;
	n->props[i].length = length;
	n->props[i].next = np->properties;
	np->properties = &n->props[i];
}

static void ks_u32(struct device_node *np, const char *name, u32 v)
{
	struct ks_node *n = container_of(np, struct ks_node, np);
	int i = 0;
	while (n->cells[i])
		i++;
	n->cells[i] = __builtin_bswap32(v);
	ks_prop(np, name, &n->cells[i], 4);
}

static void ks_compat(struct device_node *np, const char *compat)
{
	struct ks_node *n = container_of(np, struct ks_node, np);
	strcpy(n->compat, compat);
	ks_prop(np, "compatible", n->compat, (int)strlen(compat) + 1);
}

/*
 * /                 site 0xf
 *   sysreg          phandle 1, a bridge's parent device
 *   other           phandle 2, no bridge
 *   plain           no topology anywhere up
 *   mcc             config bus of bridge 1; site 2, dcc 5
 *     osc           position 3
 *   mcc-lost        config bus of node 2
 *   mcc-late        config bus of bridge 1, after the lost one
 */
struct device_node *ks_node_root, *ks_node_plain, *ks_node_mcc, *ks_node_osc, *ks_node_late;
static struct device ks_sysreg_dev;

void ks_build(void)
{
	ks_node_root = ks_add(nullptr, "");
	of_root = ks_node_root;
	ks_u32(ks_node_root, "arm,vexpress,site", 0xf);
	struct device_node *sysreg = ks_add(ks_node_root, "sysreg");
	sysreg->phandle = 1;
	struct device_node *other = ks_add(ks_node_root, "other");
	other->phandle = 2;
	ks_node_plain = ks_add(nullptr, "plain");
	ks_node_mcc = ks_add(ks_node_root, "mcc");
	ks_compat(ks_node_mcc, "arm,vexpress,config-bus");
	ks_u32(ks_node_mcc, "arm,vexpress,config-bridge", 1);
	ks_u32(ks_node_mcc, "arm,vexpress,site", 2);
	ks_u32(ks_node_mcc, "arm,vexpress,dcc", 5);
	ks_node_osc = ks_add(ks_node_mcc, "osc");
	ks_u32(ks_node_osc, "arm,vexpress,position", 3);
	struct device_node *lost = ks_add(ks_node_root, "mcc-lost");
	ks_compat(lost, "arm,vexpress,config-bus");
	ks_u32(lost, "arm,vexpress,config-bridge", 2);
	ks_node_late = ks_add(ks_node_root, "mcc-late");
	ks_compat(ks_node_late, "arm,vexpress,config-bus");
	ks_u32(ks_node_late, "arm,vexpress,config-bridge", 1);
	ks_sysreg_dev.of_node = sysreg;
	ks_sysreg_dev.init_name = "sysreg";
}

/* ---- test side ---- */

int ks_class_create_count(void) { return ks_class_creates; }
struct device *ks_register_bridge(const struct vexpress_config_bridge_ops *ops, void *context)
{
	return vexpress_config_bridge_register(&ks_sysreg_dev, ops, context);
}
const char *ks_name(struct device *dev) { return dev_name(dev); }
struct device *ks_parent(struct device *dev) { return dev->parent; }
struct device *ks_sysreg(void) { return &ks_sysreg_dev; }
int ks_start(void) { return vexpress_config_init(); }
int ks_populated_count(struct device_node **nodes, struct device **parents)
{
	for (int i = 0; i < ks_nr_populated; i++) {
		nodes[i] = ks_populated[i];
		parents[i] = ks_populated_parent[i];
	}
	return ks_nr_populated;
}
int ks_put_count(void) { return ks_puts; }
struct device *ks_function_device(struct device *parent)
{
	static struct device fdev;
	fdev.parent = parent;
	return &fdev;
}
void ks_release(void)
{
	if (ks_res) {
		ks_res->release(ks_res->dev, ks_res->data);
		kfree(ks_res);
		ks_res = nullptr;
	}
}

} /* extern "C" */
