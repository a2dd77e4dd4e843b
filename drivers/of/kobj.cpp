// SPDX-License-Identifier: GPL-2.0
/*
 * The device tree in sysfs: every node a directory under
 * /sys/firmware/devicetree/base, every property a read-only binary file of
 * its raw bytes, and /proc/device-tree a link to the base directory.
 */
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kasprintf.h>
#include <norva/kernfs.h>
#include <norva/libfs.h>
#include <norva/mutex.h>
#include <norva/of.h>
#include <norva/printk.h>
#include <norva/proc_fs.h>
#include <norva/slab.h>
#include <norva/string.h>

/*
 * Serialises the sysfs side of the tree: the set-up and every file change
 * (callers of the property functions hold it). of_kset is set once, at the
 * set-up; NULL before it or when it failed.
 */
static DEFINE_MUTEX(of_mutex);
static struct kset *of_kset;

/* Nodes are never freed. */
static void of_node_release(struct kobject *kobj) {}

static struct kobj_type of_node_ktype = {
	.release = of_node_release,
};

static bool of_node_is_attached(const struct device_node *np)
{
	return np && np->kobj.state_in_sysfs;
}

static ssize_t of_node_property_read(struct file *filp, struct kobject *kobj, struct bin_attribute *bin_attr,
				     char *buf, loff_t offset, size_t count)
{
	struct property *pp = container_of(bin_attr, struct property, attr);

	return memory_read_from_buffer(buf, count, &offset, pp->value, (size_t)pp->length);
}

/*
 * orig_name, or orig_name#1 ... #16 when the name is taken in kobj's
 * directory (the sixteenth without a look-up). The caller frees it.
 */
static const char *safe_name(struct kobject *kobj, const char *orig_name)
{
	const char *name = orig_name;
	struct kernfs_node *kn;
	int i = 0;

	while (i < 16 && name && (kn = kernfs_find_and_get(kobj->sd, name))) {
		kernfs_put(kn);
		if (name != orig_name)
			kfree(name);
		name = kasprintf(GFP_KERNEL, "%s#%i", orig_name, ++i);
	}
	if (name == orig_name)
		name = kstrdup(orig_name, GFP_KERNEL);
	else if (name)
		pr_warn("Duplicate name in %s, renamed to \"%s\"\n", kobject_name(kobj), name);
	return name;
}

/* Removes the file and frees the attribute's name. */
static void __of_sysfs_remove_bin_file(struct device_node *np, struct property *prop)
{
	sysfs_remove_bin_file(&np->kobj, &prop->attr);
	kfree(prop->attr.attr.name);
	prop->attr.attr.name = nullptr;
}

extern "C" {

int __of_add_property_sysfs(struct device_node *np, struct property *pp)
{
	bool secure = !strncmp(pp->name, "security-", 9);
	const char *name;
	int rc;

	if (!of_kset || !of_node_is_attached(np))
		return 0;
	name = safe_name(&np->kobj, pp->name);
	if (!name)
		return -ENOMEM;
	pp->attr.attr.name = name;
	pp->attr.attr.mode = secure ? 0400 : 0444;
	pp->attr.size = secure ? 0 : (size_t)pp->length;
	pp->attr.read = of_node_property_read;
	rc = sysfs_create_bin_file(&np->kobj, &pp->attr);
	WARN(rc, "error adding attribute %s to node %pOF\n", pp->name, np);
	return rc;
}

void __of_remove_property_sysfs(struct device_node *np, struct property *prop)
{
	if (of_kset && of_node_is_attached(np))
		__of_sysfs_remove_bin_file(np, prop);
}

void __of_update_property_sysfs(struct device_node *np, struct property *newprop, struct property *oldprop)
{
	if (!of_kset)
		return;
	if (oldprop)
		__of_sysfs_remove_bin_file(np, oldprop);
	__of_add_property_sysfs(np, newprop);
}

int __of_attach_node_sysfs(struct device_node *np)
{
	struct kobject *parent;
	const char *name;
	int rc;

	if (!of_kset)
		return 0;
	if (!np->kobj.state_initialized)
		kobject_init(&np->kobj, &of_node_ktype);
	np->kobj.kset = of_kset;
	if (!np->parent) {
		/* The root's directory is "base", directly in the kset. */
		name = kstrdup("base", GFP_KERNEL);
		parent = nullptr;
	} else {
		const char *last = strrchr(np->full_name, '/');

		parent = &np->parent->kobj;
		name = safe_name(parent, last ? last + 1 : np->full_name);
	}
	if (!name)
		return -ENOMEM;
	rc = kobject_add(&np->kobj, parent, "%s", name);
	kfree(name);
	if (rc)
		return rc;
	for (struct property *pp = np->properties; pp; pp = pp->next)
		__of_add_property_sysfs(np, pp);
	return 0;
}

void __of_detach_node_sysfs(struct device_node *np)
{
	BUG_ON(!np->kobj.state_initialized);
	if (!of_kset || !of_node_is_attached(np))
		return;
	for (struct property *pp = np->properties; pp; pp = pp->next)
		__of_sysfs_remove_bin_file(np, pp);
	kobject_del(&np->kobj);
}

void __init of_core_init(void)
{
	{
		nv::guard<struct mutex> g(&of_mutex);
		of_kset = kset_create_and_add("devicetree", nullptr, firmware_kobj);
		if (!of_kset) {
			pr_err("OF: failed to register existing nodes\n");
			return;
		}
		for (struct device_node *np = of_find_all_nodes(nullptr); np; np = of_find_all_nodes(np))
			__of_attach_node_sysfs(np);
	}
	if (of_root)
		proc_symlink("device-tree", nullptr, "/sys/firmware/devicetree/base");
}

} /* extern "C" */
