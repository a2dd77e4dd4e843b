// SPDX-License-Identifier: GPL-2.0
/*
 * /sys/module/NAME of a loaded module: its state, sizes, taints and
 * reference count, its parameters, and the "holders" links of the modules
 * that use it.
 */
#include <norva/completion.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/sysfs.h>

#include "internal.h"
#include "symbols.h"

struct module_attribute {
	struct attribute attr;
	ssize_t (*show)(struct module_attribute *, struct module_kobject *, char *);
	ssize_t (*store)(struct module_attribute *, struct module_kobject *, const char *, size_t);
};

struct param_attribute {
	struct module_attribute mattr;
	const struct kernel_param *param;
};

struct module_param_attrs {
	unsigned int num;
	struct attribute_group grp;
	struct param_attribute attrs[];
};

static struct kset *module_kset;

#define to_module_attr(n) container_of(n, struct module_attribute, attr)
#define to_module_kobject(n) container_of(n, struct module_kobject, kobj)
#define to_param_attr(n) container_of(n, struct param_attribute, mattr)

static ssize_t module_attr_show(struct kobject *kobj, struct attribute *attr, char *buf)
{
	struct module_attribute *attribute = to_module_attr(attr);

	if (!attribute->show)
		return -EIO;
	return attribute->show(attribute, to_module_kobject(kobj), buf);
}

static ssize_t module_attr_store(struct kobject *kobj, struct attribute *attr, const char *buf,
				 size_t len)
{
	struct module_attribute *attribute = to_module_attr(attr);

	if (!attribute->store)
		return -EIO;
	return attribute->store(attribute, to_module_kobject(kobj), buf, len);
}

static const struct sysfs_ops module_sysfs_ops = {module_attr_show, module_attr_store};

static void module_kobj_release(struct kobject *kobj)
{
	struct module_kobject *mk = to_module_kobject(kobj);

	complete(mk->kobj_completion);
}

static struct kobj_type module_ktype = {module_kobj_release, &module_sysfs_ops};

static int uevent_filter(struct kset *kset, struct kobject *kobj)
{
	return kobj->ktype == &module_ktype;
}

static const struct kset_uevent_ops module_uevent_ops = {uevent_filter, nullptr, nullptr};

/* The "module" directory at the sysfs root. */
static int __init param_sysfs_init(void)
{
	module_kset = kset_create_and_add("module", &module_uevent_ops, nullptr);
	if (!module_kset) {
		pr_warn("%s (%d): error creating kset\n", __FILE__, __LINE__);
		return -ENOMEM;
	}
	return 0;
}
subsys_initcall(param_sysfs_init);

/* ---- The module information files ---- */

static ssize_t show_initstate(struct module_attribute *mattr, struct module_kobject *mk,
			      char *buffer)
{
	const char *state = "unknown";

	switch (mk->mod->state) {
	case MODULE_STATE_LIVE:
		state = "live";
		break;
	case MODULE_STATE_COMING:
		state = "coming";
		break;
	case MODULE_STATE_GOING:
		state = "going";
		break;
	default:
		break;
	}
	return sprintf(buffer, "%s\n", state);
}

static ssize_t show_coresize(struct module_attribute *mattr, struct module_kobject *mk,
			     char *buffer)
{
	return sprintf(buffer, "%u\n", mk->mod->core_layout.size);
}

static ssize_t show_initsize(struct module_attribute *mattr, struct module_kobject *mk,
			     char *buffer)
{
	return sprintf(buffer, "%u\n", mk->mod->init_layout.size);
}

static ssize_t show_taint(struct module_attribute *mattr, struct module_kobject *mk,
			  char *buffer)
{
	size_t l = module_flags_taint(mk->mod, buffer);

	buffer[l++] = '\n';
	return l;
}

static ssize_t show_refcnt(struct module_attribute *mattr, struct module_kobject *mk,
			   char *buffer)
{
	return sprintf(buffer, "%i\n", module_refcount(mk->mod));
}

static struct module_attribute modinfo_attrs[] = {
	{{"initstate", 0444}, show_initstate, nullptr},
	{{"coresize", 0444}, show_coresize, nullptr},
	{{"initsize", 0444}, show_initsize, nullptr},
	{{"taint", 0444}, show_taint, nullptr},
	{{"refcnt", 0444}, show_refcnt, nullptr},
};

static void module_remove_modinfo_attrs(struct module *mod, int end)
{
	for (int i = 0; i < end; i++)
		sysfs_remove_file(&mod->mkobj.kobj, &modinfo_attrs[i].attr);
}

static int module_add_modinfo_attrs(struct module *mod)
{
	int error;

	for (unsigned int i = 0; i < ARRAY_SIZE(modinfo_attrs); i++) {
		error = sysfs_create_file(&mod->mkobj.kobj, &modinfo_attrs[i].attr);
		if (error) {
			module_remove_modinfo_attrs(mod, i);
			return error;
		}
	}
	return 0;
}

/* ---- The parameters ---- */

static ssize_t param_attr_show(struct module_attribute *mattr, struct module_kobject *mk,
			       char *buf)
{
	const struct kernel_param *kp = to_param_attr(mattr)->param;
	int count;

	if (!kp->ops->get)
		return -EPERM;
	kernel_param_lock(mk->mod);
	count = kp->ops->get(buf, kp);
	kernel_param_unlock(mk->mod);
	return count;
}

static ssize_t param_attr_store(struct module_attribute *mattr, struct module_kobject *mk,
				const char *buf, size_t len)
{
	const struct kernel_param *kp = to_param_attr(mattr)->param;
	int err;

	if (!kp->ops->set)
		return -EPERM;
	kernel_param_lock(mk->mod);
	if (kp->flags & KERNEL_PARAM_FL_UNSAFE) {
		pr_notice("Setting dangerous option %s - tainting kernel\n", kp->name);
		add_taint(TAINT_USER, LOCKDEP_STILL_OK);
	}
	err = kp->ops->set(buf, kp);
	kernel_param_unlock(mk->mod);
	return err ? err : (ssize_t)len;
}

static void module_param_sysfs_remove(struct module *mod)
{
	struct module_param_attrs *mp = mod->mkobj.mp;

	if (!mp)
		return;
	sysfs_remove_group(&mod->mkobj.kobj, &mp->grp);
	kfree(mp->grp.attrs);
	kfree(mp);
	mod->mkobj.mp = nullptr;
}

/* The "parameters" group: one file per parameter with a mode. */
static int module_param_sysfs_setup(struct module *mod, const struct kernel_param *kparam,
				    unsigned int num_params)
{
	struct module_param_attrs *mp;
	unsigned int n = 0;
	int err;

	for (unsigned int i = 0; i < num_params; i++)
		if (kparam[i].perm)
			n++;
	if (!n)
		return 0;
	mp = (struct module_param_attrs *)kzalloc(sizeof(*mp) + n * sizeof(mp->attrs[0]),
						  GFP_KERNEL);
	if (!mp)
		return -ENOMEM;
	mp->grp.name = "parameters";
	mp->grp.attrs = (struct attribute **)kcalloc(n + 1, sizeof(struct attribute *),
						     GFP_KERNEL);
	if (!mp->grp.attrs) {
		kfree(mp);
		return -ENOMEM;
	}
	for (unsigned int i = 0; i < num_params; i++) {
		struct param_attribute *pattr;

		if (!kparam[i].perm)
			continue;
		pattr = &mp->attrs[mp->num];
		pattr->param = &kparam[i];
		pattr->mattr.attr.name = kparam[i].name;
		pattr->mattr.attr.mode = kparam[i].perm;
		pattr->mattr.show = param_attr_show;
		pattr->mattr.store = (kparam[i].perm & 0222) ? param_attr_store : nullptr;
		mp->grp.attrs[mp->num++] = &pattr->mattr.attr;
	}
	err = sysfs_create_group(&mod->mkobj.kobj, &mp->grp);
	if (err) {
		kfree(mp->grp.attrs);
		kfree(mp);
		return err;
	}
	mod->mkobj.mp = mp;
	return 0;
}

/* ---- The directory ---- */

static void add_usage_links(struct module *mod) __requires(module_mutex)
{
	struct module_use *use;

	list_for_each_entry(use, &mod->target_list, target_list)
		if (sysfs_create_link(use->target->holders_dir, &mod->mkobj.kobj, mod->name))
			pr_warn("%s: no holder link in %s\n", mod->name, use->target->name);
}

static void del_usage_links(struct module *mod)
{
	struct module_use *use;

	nv::guard<struct mutex> g(&module_mutex);
	list_for_each_entry(use, &mod->target_list, target_list)
		sysfs_remove_link(use->target->holders_dir, mod->name);
}

static int mod_sysfs_init(struct module *mod)
{
	struct kobject *kobj;
	int err;

	if (!module_kset) {
		pr_err("%s: module sysfs not initialized\n", mod->name);
		return -EINVAL;
	}
	kobj = kset_find_obj(module_kset, mod->name);
	if (kobj) {
		pr_err("%s: module is already loaded\n", mod->name);
		kobject_put(kobj);
		return -EINVAL;
	}
	mod->mkobj.mod = mod;
	memset(&mod->mkobj.kobj, 0, sizeof(mod->mkobj.kobj));
	mod->mkobj.kobj.kset = module_kset;
	mod->mkobj.kobj_completion = nullptr;
	kobject_init(&mod->mkobj.kobj, &module_ktype);
	mod->mkobj.kobj.uevent_suppress = 1;
	err = kobject_add(&mod->mkobj.kobj, nullptr, "%s", mod->name);
	if (err)
		mod_kobject_put(mod);
	return err;
}

int mod_sysfs_setup(struct module *mod, const struct load_info *info)
{
	int err;

	err = mod_sysfs_init(mod);
	if (err)
		return err;
	mod->holders_dir = kobject_create_and_add("holders", &mod->mkobj.kobj);
	if (!mod->holders_dir) {
		err = -ENOMEM;
		goto out_unreg;
	}
	err = module_param_sysfs_setup(mod, mod->kp, mod->num_kp);
	if (err)
		goto out_unreg_holders;
	err = module_add_modinfo_attrs(mod);
	if (err)
		goto out_unreg_param;
	{
		nv::guard<struct mutex> g(&module_mutex);
		add_usage_links(mod);
	}
	return 0;

out_unreg_param:
	module_param_sysfs_remove(mod);
out_unreg_holders:
	kobject_put(mod->holders_dir);
out_unreg:
	mod_kobject_put(mod);
	return err;
}

void mod_sysfs_announce(struct module *mod)
{
	mod->mkobj.kobj.uevent_suppress = 0;
	kobject_uevent(&mod->mkobj.kobj, KOBJ_ADD);
}

/* Drops the directory and waits until no reader holds it. */
void mod_kobject_put(struct module *mod)
{
	struct completion c;

	init_completion(&c);

	mod->mkobj.kobj_completion = &c;
	kobject_put(&mod->mkobj.kobj);
	wait_for_completion(&c);
}

void mod_sysfs_teardown(struct module *mod)
{
	del_usage_links(mod);
	module_remove_modinfo_attrs(mod, ARRAY_SIZE(modinfo_attrs));
	module_param_sysfs_remove(mod);
	kobject_put(mod->mkobj.drivers_dir);
	kobject_put(mod->holders_dir);
	mod_kobject_put(mod);
}
