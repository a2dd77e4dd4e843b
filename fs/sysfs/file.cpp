// SPDX-License-Identifier: GPL-2.0
/*
 * sysfs attribute files. A file node's priv is its attribute; the kobject
 * is the priv of the directory holding it (a group subdirectory records
 * its kobject as well). Reading fills a zeroed page through show.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/kobject.h>
#include <norva/mm.h>
#include <norva/printk.h>
#include <norva/string.h>

#include "sysfs.h"

static struct kobject *sysfs_file_kobj(struct kernfs_node *kn)
{
	return (struct kobject *)kn->parent->priv;
}

static const struct sysfs_ops *sysfs_file_ops(struct kernfs_node *kn)
{
	struct kobject *kobj = sysfs_file_kobj(kn);
	return kobj->ktype ? kobj->ktype->sysfs_ops : nullptr;
}

/* buf is a page; it is zeroed and filled by show, then the part at off is kept. */
static ssize_t sysfs_kf_read(struct kernfs_node *kn, char *buf, size_t count, loff_t pos)
{
	const struct sysfs_ops *ops = sysfs_file_ops(kn);
	if (!ops || !ops->show)
		return -EIO;
	memset(buf, 0, PAGE_SIZE);
	ssize_t len = ops->show(sysfs_file_kobj(kn), (struct attribute *)kn->priv, buf);
	if (len < 0)
		return len;
	if (len >= (ssize_t)PAGE_SIZE) {
		printk("fill_read_buffer: %pS returned bad count\n", ops->show);
		len = PAGE_SIZE - 1;
	}
	if (pos >= len)
		return 0;
	len -= pos;
	if ((size_t)len > count)
		len = count;
	memmove(buf, buf + pos, len);
	return len;
}

static ssize_t sysfs_kf_write(struct kernfs_node *kn, char *buf, size_t count, loff_t pos)
{
	const struct sysfs_ops *ops = sysfs_file_ops(kn);
	if (!ops || !ops->store)
		return -EIO;
	if (!count)
		return 0;
	return ops->store(sysfs_file_kobj(kn), (struct attribute *)kn->priv, buf, count);
}

const struct kernfs_ops sysfs_file_kfops_rw = {
	.read = sysfs_kf_read,
	.write = sysfs_kf_write,
};

extern "C" int sysfs_add_file_mode_ns(struct kernfs_node *parent, const struct attribute *attr, bool is_bin,
				      umode_t mode, kuid_t uid, kgid_t gid, const void *ns)
{
	loff_t size = is_bin ? ((const struct bin_attribute *)attr)->size : PAGE_SIZE;
	struct kernfs_node *kn = __kernfs_create_file(parent, attr->name, mode & 0777, uid, gid, size,
						      is_bin ? nullptr : &sysfs_file_kfops_rw, (void *)attr, ns);
	if (IS_ERR(kn)) {
		if (PTR_ERR(kn) == -EEXIST)
			sysfs_warn_dup(parent, attr->name);
		return PTR_ERR(kn);
	}
	return 0;
}

extern "C" int sysfs_create_file_ns(struct kobject *kobj, const struct attribute *attr, const void *ns)
{
	if (WARN_ON(!kobj || !kobj->sd || !attr))
		return -EINVAL;
	kuid_t uid;
	kgid_t gid;
	kobject_get_ownership(kobj, &uid, &gid);
	return sysfs_add_file_mode_ns(kobj->sd, attr, false, attr->mode, uid, gid, ns);
}
EXPORT_SYMBOL_GPL(sysfs_create_file_ns);

extern "C" int sysfs_create_files(struct kobject *kobj, const struct attribute *const *ptr)
{
	int err = 0;
	int i;
	for (i = 0; ptr[i] && !err; i++)
		err = sysfs_create_file(kobj, ptr[i]);
	if (err)
		while (--i >= 0)
			sysfs_remove_file(kobj, ptr[i]);
	return err;
}

extern "C" void sysfs_remove_file_ns(struct kobject *kobj, const struct attribute *attr, const void *ns)
{
	kernfs_remove_by_name_ns(kobj->sd, attr->name, ns);
}
EXPORT_SYMBOL_GPL(sysfs_remove_file_ns);

extern "C" bool sysfs_remove_file_self(struct kobject *kobj, const struct attribute *attr)
{
	struct kernfs_node *kn = kernfs_find_and_get(kobj->sd, attr->name);
	bool ret = false;
	if (kn) {
		ret = kernfs_remove_self(kn);
		kernfs_put(kn);
	}
	return ret;
}

extern "C" void sysfs_remove_files(struct kobject *kobj, const struct attribute *const *ptr)
{
	for (int i = 0; ptr[i]; i++)
		sysfs_remove_file(kobj, ptr[i]);
}

extern "C" int sysfs_create_bin_file(struct kobject *kobj, const struct bin_attribute *attr)
{
	if (WARN_ON(!kobj || !kobj->sd || !attr))
		return -EINVAL;
	kuid_t uid;
	kgid_t gid;
	kobject_get_ownership(kobj, &uid, &gid);
	return sysfs_add_file_mode_ns(kobj->sd, &attr->attr, true, attr->attr.mode, uid, gid, nullptr);
}

extern "C" void sysfs_remove_bin_file(struct kobject *kobj, const struct bin_attribute *attr)
{
	kernfs_remove_by_name(kobj->sd, attr->attr.name);
}
