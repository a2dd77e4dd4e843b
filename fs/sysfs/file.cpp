// SPDX-License-Identifier: GPL-2.0
/*
 * sysfs attribute files. A file node's priv is its attribute; the kobject
 * is the priv of the directory holding it (a group subdirectory records
 * its kobject as well). A text read is what one show writes into a zeroed
 * page; a write hands one terminated chunk of at most a page to store.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/kobject.h>
#include <norva/mm.h>
#include <norva/printk.h>
#include <norva/seq_file.h>
#include <norva/sprintf.h>
#include <norva/stdarg.h>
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

/* The whole text comes from one show into a zeroed page of the seq_file. */
static int sysfs_kf_seq_show(struct seq_file *sf, void *v)
{
	struct kernfs_open_file *of = (struct kernfs_open_file *)sf->private_;
	struct kobject *kobj = sysfs_file_kobj(of->kn);
	const struct sysfs_ops *ops = sysfs_file_ops(of->kn);

	/* Less than a page free: the seq_file core retries with a larger buffer. */
	if (sf->size - sf->count < PAGE_SIZE) {
		seq_set_overflow(sf);
		return 0;
	}
	char *buf = sf->buf + sf->count;
	memset(buf, 0, PAGE_SIZE);

	ssize_t count = ops->show ? ops->show(kobj, (struct attribute *)of->kn->priv, buf) : 0;
	if (count < 0)
		return count;
	if (count >= (ssize_t)PAGE_SIZE) {
		printk("fill_read_buffer: %pS returned bad count\n", ops->show);
		count = PAGE_SIZE - 1;
	}
	sf->count += count;
	return 0;
}

static ssize_t sysfs_kf_bin_read(struct kernfs_open_file *of, char *buf, size_t count, loff_t pos)
{
	struct bin_attribute *battr = (struct bin_attribute *)of->kn->priv;
	struct kobject *kobj = sysfs_file_kobj(of->kn);
	loff_t size = file_inode(of->file)->i_size;

	if (!count)
		return 0;
	if (size) {
		if (pos >= size)
			return 0;
		if (pos + (loff_t)count > size)
			count = size - pos;
	}
	if (!battr->read)
		return -EIO;
	return battr->read(of->file, kobj, battr, buf, pos, count);
}

/* Preallocated attributes: show runs again on every read call. */
static ssize_t sysfs_kf_read(struct kernfs_open_file *of, char *buf, size_t count, loff_t pos)
{
	const struct sysfs_ops *ops = sysfs_file_ops(of->kn);
	struct kobject *kobj = sysfs_file_kobj(of->kn);

	if (WARN_ON_ONCE(buf != of->prealloc_buf))
		return 0;
	ssize_t len = ops->show(kobj, (struct attribute *)of->kn->priv, buf);
	if (len < 0)
		return len;
	if (pos) {
		if (len <= pos)
			return 0;
		len -= pos;
		memmove(buf, buf + pos, len);
	}
	return min_t(ssize_t, count, len);
}

static ssize_t sysfs_kf_write(struct kernfs_open_file *of, char *buf, size_t count, loff_t pos)
{
	const struct sysfs_ops *ops = sysfs_file_ops(of->kn);
	struct kobject *kobj = sysfs_file_kobj(of->kn);
	if (!count)
		return 0;
	return ops->store(kobj, (struct attribute *)of->kn->priv, buf, count);
}

static ssize_t sysfs_kf_bin_write(struct kernfs_open_file *of, char *buf, size_t count, loff_t pos)
{
	struct bin_attribute *battr = (struct bin_attribute *)of->kn->priv;
	struct kobject *kobj = sysfs_file_kobj(of->kn);
	loff_t size = file_inode(of->file)->i_size;

	if (size) {
		if (size <= pos)
			return -EFBIG;
		count = min_t(ssize_t, count, size - pos);
	}
	if (!count)
		return 0;
	if (!battr->write)
		return -EIO;
	return battr->write(of->file, kobj, battr, buf, pos, count);
}

static int sysfs_kf_bin_mmap(struct kernfs_open_file *of, struct vm_area_struct *vma)
{
	struct bin_attribute *battr = (struct bin_attribute *)of->kn->priv;
	struct kobject *kobj = sysfs_file_kobj(of->kn);
	return battr->mmap(of->file, kobj, battr, vma);
}

static const struct kernfs_ops sysfs_file_kfops_empty = {};

static const struct kernfs_ops sysfs_file_kfops_ro = {
	.seq_show = sysfs_kf_seq_show,
};

static const struct kernfs_ops sysfs_file_kfops_wo = {
	.write = sysfs_kf_write,
};

static const struct kernfs_ops sysfs_file_kfops_rw = {
	.seq_show = sysfs_kf_seq_show,
	.write = sysfs_kf_write,
};

static const struct kernfs_ops sysfs_prealloc_kfops_ro = {
	.read = sysfs_kf_read,
	.prealloc = true,
};

static const struct kernfs_ops sysfs_prealloc_kfops_wo = {
	.prealloc = true,
	.write = sysfs_kf_write,
};

static const struct kernfs_ops sysfs_prealloc_kfops_rw = {
	.read = sysfs_kf_read,
	.prealloc = true,
	.write = sysfs_kf_write,
};

static const struct kernfs_ops sysfs_bin_kfops_ro = {
	.read = sysfs_kf_bin_read,
};

static const struct kernfs_ops sysfs_bin_kfops_wo = {
	.write = sysfs_kf_bin_write,
};

static const struct kernfs_ops sysfs_bin_kfops_rw = {
	.read = sysfs_kf_bin_read,
	.write = sysfs_kf_bin_write,
};

static const struct kernfs_ops sysfs_bin_kfops_mmap = {
	.read = sysfs_kf_bin_read,
	.write = sysfs_kf_bin_write,
	.mmap = sysfs_kf_bin_mmap,
};

extern "C" int sysfs_add_file_mode_ns(struct kernfs_node *parent, const struct attribute *attr, bool is_bin,
				      umode_t mode, kuid_t uid, kgid_t gid, const void *ns)
{
	const struct kernfs_ops *ops;
	loff_t size;

	if (!is_bin) {
		struct kobject *kobj = (struct kobject *)parent->priv;
		const struct sysfs_ops *sysfs_ops = kobj->ktype ? kobj->ktype->sysfs_ops : nullptr;
		if (!sysfs_ops) {
			pr_err("missing sysfs attribute operations for kobject: %s\n", kobject_name(kobj));
			return -EINVAL;
		}
		/* The table follows what the type can do, not the attribute's mode. */
		if (sysfs_ops->show && sysfs_ops->store)
			ops = (mode & SYSFS_MODE_PREALLOC) ? &sysfs_prealloc_kfops_rw : &sysfs_file_kfops_rw;
		else if (sysfs_ops->show)
			ops = (mode & SYSFS_MODE_PREALLOC) ? &sysfs_prealloc_kfops_ro : &sysfs_file_kfops_ro;
		else if (sysfs_ops->store)
			ops = (mode & SYSFS_MODE_PREALLOC) ? &sysfs_prealloc_kfops_wo : &sysfs_file_kfops_wo;
		else
			ops = &sysfs_file_kfops_empty;
		size = PAGE_SIZE;
	} else {
		const struct bin_attribute *battr = (const struct bin_attribute *)attr;
		if (battr->mmap)
			ops = &sysfs_bin_kfops_mmap;
		else if (battr->read && battr->write)
			ops = &sysfs_bin_kfops_rw;
		else if (battr->read)
			ops = &sysfs_bin_kfops_ro;
		else if (battr->write)
			ops = &sysfs_bin_kfops_wo;
		else
			ops = &sysfs_file_kfops_empty;
		size = battr->size;
	}

	struct kernfs_node *kn = __kernfs_create_file(parent, attr->name, mode & 0777, uid, gid, size, ops,
						      (void *)attr, ns);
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
EXPORT_SYMBOL_GPL(sysfs_create_files);

extern "C" int sysfs_add_file_to_group(struct kobject *kobj, const struct attribute *attr, const char *group)
{
	struct kernfs_node *parent;
	if (group) {
		parent = kernfs_find_and_get(kobj->sd, group);
	} else {
		parent = kobj->sd;
		kernfs_get(parent);
	}
	if (!parent)
		return -ENOENT;
	kuid_t uid;
	kgid_t gid;
	kobject_get_ownership(kobj, &uid, &gid);
	int error = sysfs_add_file_mode_ns(parent, attr, false, attr->mode, uid, gid, nullptr);
	kernfs_put(parent);
	return error;
}
EXPORT_SYMBOL_GPL(sysfs_add_file_to_group);

extern "C" int sysfs_chmod_file(struct kobject *kobj, const struct attribute *attr, umode_t mode)
{
	struct kernfs_node *kn = kernfs_find_and_get(kobj->sd, attr->name);
	if (!kn)
		return -ENOENT;
	struct iattr newattrs = {};
	newattrs.ia_mode = (mode & S_IALLUGO) | (kn->mode & ~S_IALLUGO);
	newattrs.ia_valid = IAV_MODE;
	int rc = kernfs_setattr(kn, &newattrs);
	kernfs_put(kn);
	return rc;
}
EXPORT_SYMBOL_GPL(sysfs_chmod_file);

extern "C" struct kernfs_node *sysfs_break_active_protection(struct kobject *kobj, const struct attribute *attr)
{
	kobject_get(kobj);
	struct kernfs_node *kn = kernfs_find_and_get(kobj->sd, attr->name);
	if (kn)
		kernfs_break_active_protection(kn);
	else
		kobject_put(kobj);
	return kn;
}
EXPORT_SYMBOL_GPL(sysfs_break_active_protection);

extern "C" void sysfs_unbreak_active_protection(struct kernfs_node *kn)
{
	struct kobject *kobj = (struct kobject *)kn->parent->priv;
	kernfs_unbreak_active_protection(kn);
	kernfs_put(kn);
	kobject_put(kobj);
}
EXPORT_SYMBOL_GPL(sysfs_unbreak_active_protection);

extern "C" void sysfs_remove_file_ns(struct kobject *kobj, const struct attribute *attr, const void *ns)
{
	kernfs_remove_by_name_ns(kobj->sd, attr->name, ns);
}
EXPORT_SYMBOL_GPL(sysfs_remove_file_ns);

extern "C" bool sysfs_remove_file_self(struct kobject *kobj, const struct attribute *attr)
{
	struct kernfs_node *kn = kernfs_find_and_get(kobj->sd, attr->name);
	if (WARN_ON_ONCE(!kn))
		return false;
	bool ret = kernfs_remove_self(kn);
	kernfs_put(kn);
	return ret;
}

extern "C" void sysfs_remove_files(struct kobject *kobj, const struct attribute *const *ptr)
{
	for (int i = 0; ptr[i]; i++)
		sysfs_remove_file(kobj, ptr[i]);
}
EXPORT_SYMBOL_GPL(sysfs_remove_files);

extern "C" void sysfs_remove_file_from_group(struct kobject *kobj, const struct attribute *attr,
					     const char *group)
{
	struct kernfs_node *parent;
	if (group) {
		parent = kernfs_find_and_get(kobj->sd, group);
	} else {
		parent = kobj->sd;
		kernfs_get(parent);
	}
	if (parent) {
		kernfs_remove_by_name(parent, attr->name);
		kernfs_put(parent);
	}
}
EXPORT_SYMBOL_GPL(sysfs_remove_file_from_group);

extern "C" int sysfs_create_bin_file(struct kobject *kobj, const struct bin_attribute *attr)
{
	if (WARN_ON(!kobj || !kobj->sd || !attr))
		return -EINVAL;
	kuid_t uid;
	kgid_t gid;
	kobject_get_ownership(kobj, &uid, &gid);
	return sysfs_add_file_mode_ns(kobj->sd, &attr->attr, true, attr->attr.mode, uid, gid, nullptr);
}
EXPORT_SYMBOL_GPL(sysfs_create_bin_file);

extern "C" void sysfs_remove_bin_file(struct kobject *kobj, const struct bin_attribute *attr)
{
	kernfs_remove_by_name(kobj->sd, attr->attr.name);
}
EXPORT_SYMBOL_GPL(sysfs_remove_bin_file);

extern "C" void sysfs_notify(struct kobject *kobj, const char *dir, const char *attr)
{
	struct kernfs_node *kn = kobj->sd, *tmp;
	if (kn && dir)
		kn = kernfs_find_and_get(kn, dir);
	else
		kernfs_get(kn);
	if (kn && attr) {
		tmp = kernfs_find_and_get(kn, attr);
		kernfs_put(kn);
		kn = tmp;
	}
	if (kn) {
		kernfs_notify(kn);
		kernfs_put(kn);
	}
}
EXPORT_SYMBOL_GPL(sysfs_notify);

extern "C" int sysfs_emit(char *buf, const char *fmt, ...)
{
	if (WARN(!buf, "invalid sysfs_emit: buf:%p\n", buf))
		return 0;
	va_list args;
	va_start(args, fmt);
	int len = vscnprintf(buf, PAGE_SIZE, fmt, args);
	va_end(args);
	return len;
}
EXPORT_SYMBOL_GPL(sysfs_emit);

extern "C" int sysfs_emit_at(char *buf, int at, const char *fmt, ...)
{
	if (WARN(!buf || offset_in_page(buf) || at < 0 || at >= (int)PAGE_SIZE,
		 "invalid sysfs_emit_at: buf:%p at:%d\n", buf, at))
		return 0;
	va_list args;
	va_start(args, fmt);
	int len = vscnprintf(buf + at, PAGE_SIZE - at, fmt, args);
	va_end(args);
	return len;
}
EXPORT_SYMBOL_GPL(sysfs_emit_at);
