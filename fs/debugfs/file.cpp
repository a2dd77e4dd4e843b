// SPDX-License-Identifier: GPL-2.0
/*
 * debugfs file protection and value files. Each regular file carries an
 * active-user count: operations run between debugfs_file_get and
 * debugfs_file_put, and removal waits for the count to drain, so that
 * publishers may free the data behind a file once they have removed it.
 */
#include <norva/atomic.h>
#include <norva/dcache.h>
#include <norva/debugfs.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/io.h>
#include <norva/kstrtox.h>
#include <norva/libfs.h>
#include <norva/module.h>
#include <norva/open.h>
#include <norva/poll.h>
#include <norva/printk.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/uaccess.h>

#include "internal.h"

/* ---- the no-op table ---- */

static ssize_t default_read_file(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	return 0;
}

static ssize_t default_write_file(struct file *file, const char __user *buf, size_t count, loff_t *ppos)
{
	return count;
}

const struct file_operations debugfs_noop_file_operations = {
	.llseek = noop_llseek,
	.read = default_read_file,
	.write = default_write_file,
	.open = simple_open,
};

/* ---- the fence ---- */

extern "C" const struct file_operations *debugfs_real_fops(const struct file *filp)
{
	struct dentry *dentry = filp->f_path.dentry;
	void *fsd = dentry->d_fsdata;
	/* Outside a protected section the record may not be there yet. */
	if (WARN_ON((unsigned long)fsd & DEBUGFS_FSDATA_IS_REAL_FOPS_BIT))
		return nullptr;
	return ((struct debugfs_fsdata *)fsd)->real_fops;
}
EXPORT_SYMBOL_GPL(debugfs_real_fops);

extern "C" int debugfs_file_get(struct dentry *dentry)
{
	void *d_fsd = READ_ONCE(dentry->d_fsdata);
	struct debugfs_fsdata *fsd;
	if (!((unsigned long)d_fsd & DEBUGFS_FSDATA_IS_REAL_FOPS_BIT)) {
		fsd = (struct debugfs_fsdata *)d_fsd;
	} else {
		fsd = (struct debugfs_fsdata *)kmalloc(sizeof(*fsd), GFP_KERNEL);
		if (!fsd)
			return -ENOMEM;
		fsd->real_fops = (const struct file_operations *)((unsigned long)d_fsd &
								  ~DEBUGFS_FSDATA_IS_REAL_FOPS_BIT);
		refcount_set(&fsd->active_users, 1);
		init_completion(&fsd->active_users_drained);
		void *old = cmpxchg(&dentry->d_fsdata, d_fsd, (void *)fsd);
		if (old != d_fsd) {
			/* Another task installed its record first. */
			kfree(fsd);
			fsd = (struct debugfs_fsdata *)READ_ONCE(dentry->d_fsdata);
		}
	}
	/*
	 * After the exchange: paired with the barrier of the removal wait,
	 * either this sees the removal or the remover sees the record.
	 */
	if (d_unlinked(dentry))
		return -EIO;
	if (!refcount_inc_not_zero(&fsd->active_users))
		return -EIO;
	return 0;
}
EXPORT_SYMBOL_GPL(debugfs_file_get);

extern "C" void debugfs_file_put(struct dentry *dentry)
{
	struct debugfs_fsdata *fsd = (struct debugfs_fsdata *)READ_ONCE(dentry->d_fsdata);
	if (refcount_dec_and_test(&fsd->active_users))
		complete(&fsd->active_users_drained);
}
EXPORT_SYMBOL_GPL(debugfs_file_put);

void debugfs_file_removed_wait(struct dentry *dentry)
{
	smp_mb();
	void *fsd = READ_ONCE(dentry->d_fsdata);
	/* No protected user ever: nothing to wait for. */
	if ((unsigned long)fsd & DEBUGFS_FSDATA_IS_REAL_FOPS_BIT)
		return;
	struct debugfs_fsdata *rec = (struct debugfs_fsdata *)fsd;
	if (!refcount_dec_and_test(&rec->active_users))
		wait_for_completion(&rec->active_users_drained);
}

/* ---- the open proxy: only open is fenced ---- */

static int open_proxy_open(struct inode *inode, struct file *filp)
{
	struct dentry *dentry = filp->f_path.dentry;
	int r = debugfs_file_get(dentry);
	if (r)
		return r == -EIO ? -ENOENT : r;

	const struct file_operations *real_fops = debugfs_real_fops(filp);
	if (!real_fops || !module_ref_get(real_fops->owner)) {
		pr_warn("debugfs file owner did not clean up at exit: %pd", dentry);
		r = -ENXIO;
		goto out;
	}
	/* The VFS puts the table's owner at the last close. */
	filp->f_op = real_fops;
	if (real_fops->open)
		r = real_fops->open(inode, filp);
out:
	debugfs_file_put(dentry);
	return r;
}

const struct file_operations debugfs_open_proxy_file_operations = {
	.open = open_proxy_open,
};

/* ---- the full proxy: every operation is fenced ---- */

static loff_t full_proxy_llseek(struct file *filp, loff_t off, int whence)
{
	struct dentry *dentry = filp->f_path.dentry;
	int r = debugfs_file_get(dentry);
	if (r)
		return r;
	loff_t ret = debugfs_real_fops(filp)->llseek(filp, off, whence);
	debugfs_file_put(dentry);
	return ret;
}

static ssize_t full_proxy_read(struct file *filp, char __user *buf, size_t size, loff_t *ppos)
{
	struct dentry *dentry = filp->f_path.dentry;
	int r = debugfs_file_get(dentry);
	if (r)
		return r;
	ssize_t ret = debugfs_real_fops(filp)->read(filp, buf, size, ppos);
	debugfs_file_put(dentry);
	return ret;
}

static ssize_t full_proxy_write(struct file *filp, const char __user *buf, size_t size, loff_t *ppos)
{
	struct dentry *dentry = filp->f_path.dentry;
	int r = debugfs_file_get(dentry);
	if (r)
		return r;
	ssize_t ret = debugfs_real_fops(filp)->write(filp, buf, size, ppos);
	debugfs_file_put(dentry);
	return ret;
}

static long full_proxy_unlocked_ioctl(struct file *filp, unsigned int cmd, unsigned long arg)
{
	struct dentry *dentry = filp->f_path.dentry;
	int r = debugfs_file_get(dentry);
	if (r)
		return r;
	long ret = debugfs_real_fops(filp)->unlocked_ioctl(filp, cmd, arg);
	debugfs_file_put(dentry);
	return ret;
}

static __poll_t full_proxy_poll(struct file *filp, struct poll_table_struct *wait)
{
	struct dentry *dentry = filp->f_path.dentry;
	if (debugfs_file_get(dentry))
		return EPOLLHUP;
	__poll_t r = debugfs_real_fops(filp)->poll(filp, wait);
	debugfs_file_put(dentry);
	return r;
}

static int full_proxy_release(struct inode *inode, struct file *filp)
{
	const struct file_operations *real_fops = debugfs_real_fops(filp);
	const struct file_operations *proxy_fops = filp->f_op;
	int r = 0;
	/* Not fenced: it must run even after removal (and not rely on i_private). */
	if (real_fops->release)
		r = real_fops->release(inode, filp);
	filp->f_op = &debugfs_full_proxy_file_operations;
	kfree(proxy_fops);
	module_ref_put(real_fops->owner);
	return r;
}

static void __full_proxy_fops_init(struct file_operations *proxy_fops, const struct file_operations *real_fops)
{
	proxy_fops->release = full_proxy_release;
	if (real_fops->llseek)
		proxy_fops->llseek = full_proxy_llseek;
	if (real_fops->read)
		proxy_fops->read = full_proxy_read;
	if (real_fops->write)
		proxy_fops->write = full_proxy_write;
	if (real_fops->poll)
		proxy_fops->poll = full_proxy_poll;
	if (real_fops->unlocked_ioctl)
		proxy_fops->unlocked_ioctl = full_proxy_unlocked_ioctl;
}

static int full_proxy_open(struct inode *inode, struct file *filp)
{
	struct dentry *dentry = filp->f_path.dentry;
	int r = debugfs_file_get(dentry);
	if (r)
		return r == -EIO ? -ENOENT : r;

	const struct file_operations *real_fops = debugfs_real_fops(filp);
	struct file_operations *proxy_fops = nullptr;
	if (!real_fops || !module_ref_get(real_fops->owner)) {
		pr_warn("debugfs file owner did not clean up at exit: %pd", dentry);
		r = -ENXIO;
		goto out;
	}
	proxy_fops = (struct file_operations *)kzalloc(sizeof(*proxy_fops), GFP_KERNEL);
	if (!proxy_fops) {
		module_ref_put(real_fops->owner);
		r = -ENOMEM;
		goto out;
	}
	__full_proxy_fops_init(proxy_fops, real_fops);
	filp->f_op = proxy_fops;

	if (real_fops->open) {
		r = real_fops->open(inode, filp);
		if (r) {
			filp->f_op = &debugfs_full_proxy_file_operations;
			kfree(proxy_fops);
			module_ref_put(real_fops->owner);
		} else if (filp->f_op != proxy_fops) {
			/* The publisher installed its own table: the file runs unprotected. */
			WARN(1, "debugfs file owner replaced proxy fops: %pd", dentry);
			kfree(proxy_fops);
			module_ref_put(real_fops->owner);
		}
	}
out:
	debugfs_file_put(dentry);
	return r;
}

const struct file_operations debugfs_full_proxy_file_operations = {
	.open = full_proxy_open,
};

/* ---- number files ---- */

extern "C" ssize_t debugfs_attr_read(struct file *file, char __user *buf, size_t len, loff_t *ppos)
{
	struct dentry *dentry = file->f_path.dentry;
	int ret = debugfs_file_get(dentry);
	if (unlikely(ret))
		return ret;
	ssize_t r = simple_attr_read(file, buf, len, ppos);
	debugfs_file_put(dentry);
	return r;
}
EXPORT_SYMBOL_GPL(debugfs_attr_read);

extern "C" ssize_t debugfs_attr_write(struct file *file, const char __user *buf, size_t len, loff_t *ppos)
{
	struct dentry *dentry = file->f_path.dentry;
	int ret = debugfs_file_get(dentry);
	if (unlikely(ret))
		return ret;
	ssize_t r = simple_attr_write(file, buf, len, ppos);
	debugfs_file_put(dentry);
	return r;
}
EXPORT_SYMBOL_GPL(debugfs_attr_write);

/* The table by mode: no write bit read-only, no read bit write-only. */
static struct dentry *debugfs_create_mode_unsafe(const char *name, umode_t mode, struct dentry *parent,
						 void *value, const struct file_operations *fops,
						 const struct file_operations *fops_ro,
						 const struct file_operations *fops_wo)
{
	if (!(mode & 0222))
		return debugfs_create_file_unsafe(name, mode, parent, value, fops_ro);
	if (!(mode & 0444))
		return debugfs_create_file_unsafe(name, mode, parent, value, fops_wo);
	return debugfs_create_file_unsafe(name, mode, parent, value, fops);
}

/*
 * A value that does not fit the variable is refused (-EINVAL) rather than
 * stored cut to its low bits and reported as written.
 */
#define DEBUGFS_NUMBER_ACCESSORS(NAME, TYPE)                    \
	static int debugfs_##NAME##_set(void *data, u64 val)    \
	{                                                       \
		if (val != (u64)(TYPE)val)                      \
			return -EINVAL;                         \
		*(TYPE *)data = (TYPE)val;                      \
		return 0;                                       \
	}                                                       \
	static int debugfs_##NAME##_get(void *data, u64 *val)   \
	{                                                       \
		*val = *(TYPE *)data;                           \
		return 0;                                       \
	}

DEBUGFS_NUMBER_ACCESSORS(u8, u8)
DEBUGFS_NUMBER_ACCESSORS(u16, u16)
DEBUGFS_NUMBER_ACCESSORS(u32, u32)
DEBUGFS_NUMBER_ACCESSORS(u64, u64)
DEBUGFS_NUMBER_ACCESSORS(ulong, unsigned long)
DEBUGFS_NUMBER_ACCESSORS(size_t, size_t)

static int debugfs_atomic_t_set(void *data, u64 val)
{
	/* The parser gives unsigned values: a negative text never gets here. */
	if (val > (u64)INT_MAX)
		return -EINVAL;
	atomic_set((atomic_t *)data, (int)val);
	return 0;
}

static int debugfs_atomic_t_get(void *data, u64 *val)
{
	*val = (u64)(s64)atomic_read((atomic_t *)data);
	return 0;
}

#define DEBUGFS_NUMBER_FILES(NAME, GET, SET, FMT)                          \
	DEFINE_DEBUGFS_ATTRIBUTE(fops_##NAME, GET, SET, FMT);             \
	DEFINE_DEBUGFS_ATTRIBUTE(fops_##NAME##_ro, GET, nullptr, FMT);    \
	DEFINE_DEBUGFS_ATTRIBUTE(fops_##NAME##_wo, nullptr, SET, FMT)

DEBUGFS_NUMBER_FILES(u8, debugfs_u8_get, debugfs_u8_set, "%llu\n");
DEBUGFS_NUMBER_FILES(u16, debugfs_u16_get, debugfs_u16_set, "%llu\n");
DEBUGFS_NUMBER_FILES(u32, debugfs_u32_get, debugfs_u32_set, "%llu\n");
DEBUGFS_NUMBER_FILES(u64, debugfs_u64_get, debugfs_u64_set, "%llu\n");
DEBUGFS_NUMBER_FILES(ulong, debugfs_ulong_get, debugfs_ulong_set, "%llu\n");
DEBUGFS_NUMBER_FILES(x8, debugfs_u8_get, debugfs_u8_set, "0x%02llx\n");
DEBUGFS_NUMBER_FILES(x16, debugfs_u16_get, debugfs_u16_set, "0x%04llx\n");
DEBUGFS_NUMBER_FILES(x32, debugfs_u32_get, debugfs_u32_set, "0x%08llx\n");
DEBUGFS_NUMBER_FILES(x64, debugfs_u64_get, debugfs_u64_set, "0x%016llx\n");
DEBUGFS_NUMBER_FILES(size_t, debugfs_size_t_get, debugfs_size_t_set, "%llu\n");
DEBUGFS_NUMBER_FILES(atomic_t, debugfs_atomic_t_get, debugfs_atomic_t_set, "%lld\n");

#define DEBUGFS_CREATE_NUMBER(NAME, TYPE)                                                              \
	extern "C" struct dentry *debugfs_create_##NAME(const char *name, umode_t mode, struct dentry *parent, \
							TYPE *value)                                    \
	{                                                                                              \
		return debugfs_create_mode_unsafe(name, mode, parent, value, &fops_##NAME,             \
						  &fops_##NAME##_ro, &fops_##NAME##_wo);               \
	}                                                                                              \
	EXPORT_SYMBOL_GPL(debugfs_create_##NAME)

DEBUGFS_CREATE_NUMBER(u8, u8);
DEBUGFS_CREATE_NUMBER(u16, u16);
DEBUGFS_CREATE_NUMBER(u32, u32);
DEBUGFS_CREATE_NUMBER(u64, u64);
DEBUGFS_CREATE_NUMBER(ulong, unsigned long);
DEBUGFS_CREATE_NUMBER(x8, u8);
DEBUGFS_CREATE_NUMBER(x16, u16);
DEBUGFS_CREATE_NUMBER(x32, u32);
DEBUGFS_CREATE_NUMBER(x64, u64);
DEBUGFS_CREATE_NUMBER(size_t, size_t);
DEBUGFS_CREATE_NUMBER(atomic_t, atomic_t);

/* ---- booleans ---- */

extern "C" ssize_t debugfs_read_file_bool(struct file *file, char __user *user_buf, size_t count, loff_t *ppos)
{
	struct dentry *dentry = file->f_path.dentry;
	char buf[3];
	int r = debugfs_file_get(dentry);
	if (unlikely(r))
		return r;
	bool val = *(bool *)file->private_data;
	debugfs_file_put(dentry);
	buf[0] = val ? 'Y' : 'N';
	buf[1] = '\n';
	buf[2] = 0x00;
	return simple_read_from_buffer(user_buf, count, ppos, buf, 2);
}
EXPORT_SYMBOL_GPL(debugfs_read_file_bool);

/* Text that is not a boolean is refused (-EINVAL), not reported as written. */
extern "C" ssize_t debugfs_write_file_bool(struct file *file, const char __user *user_buf, size_t count,
					   loff_t *ppos)
{
	struct dentry *dentry = file->f_path.dentry;
	bool bv;
	int r = kstrtobool_from_user(user_buf, count, &bv);
	if (r)
		return r;
	r = debugfs_file_get(dentry);
	if (unlikely(r))
		return r;
	*(bool *)file->private_data = bv;
	debugfs_file_put(dentry);
	return count;
}
EXPORT_SYMBOL_GPL(debugfs_write_file_bool);

static const struct file_operations fops_bool = {
	.llseek = default_llseek,
	.read = debugfs_read_file_bool,
	.write = debugfs_write_file_bool,
	.open = simple_open,
};

static const struct file_operations fops_bool_ro = {
	.llseek = default_llseek,
	.read = debugfs_read_file_bool,
	.open = simple_open,
};

static const struct file_operations fops_bool_wo = {
	.llseek = default_llseek,
	.write = debugfs_write_file_bool,
	.open = simple_open,
};

extern "C" struct dentry *debugfs_create_bool(const char *name, umode_t mode, struct dentry *parent, bool *value)
{
	return debugfs_create_mode_unsafe(name, mode, parent, value, &fops_bool, &fops_bool_ro, &fops_bool_wo);
}
EXPORT_SYMBOL_GPL(debugfs_create_bool);

/* ---- blobs ---- */

static ssize_t read_file_blob(struct file *file, char __user *user_buf, size_t count, loff_t *ppos)
{
	struct debugfs_blob_wrapper *blob = (struct debugfs_blob_wrapper *)file->private_data;
	struct dentry *dentry = file->f_path.dentry;
	int r = debugfs_file_get(dentry);
	if (unlikely(r))
		return r;
	ssize_t ret = simple_read_from_buffer(user_buf, count, ppos, blob->data, blob->size);
	debugfs_file_put(dentry);
	return ret;
}

static const struct file_operations fops_blob = {
	.llseek = default_llseek,
	.read = read_file_blob,
	.open = simple_open,
};

extern "C" struct dentry *debugfs_create_blob(const char *name, umode_t mode, struct dentry *parent,
					      struct debugfs_blob_wrapper *blob)
{
	return debugfs_create_file_unsafe(name, mode, parent, blob, &fops_blob);
}
EXPORT_SYMBOL_GPL(debugfs_create_blob);

/* ---- u32 arrays ---- */

struct array_data {
	void *array;
	u32 elements;
};

static size_t u32_format_array(char *buf, size_t bufsize, u32 *array, int array_size)
{
	size_t ret = 0;
	while (--array_size >= 0) {
		char term = array_size ? ' ' : '\n';
		size_t len = snprintf(buf, bufsize, "%u%c", *array++, term);
		ret += len;
		buf += len;
		bufsize -= len;
	}
	return ret;
}

static int u32_array_open(struct inode *inode, struct file *file)
{
	struct array_data *data = (struct array_data *)inode->i_private;
	int size, elements = data->elements;
	/* At most 10 digits and a separator per element, and the NUL. */
	size = elements * 11;
	char *buf = (char *)kmalloc(size + 1, GFP_KERNEL);
	if (!buf)
		return -ENOMEM;
	buf[size] = 0;
	buf[0] = 0;
	file->private_data = buf;
	u32_format_array(buf, size + 1, (u32 *)data->array, data->elements);
	return nonseekable_open(inode, file);
}

static ssize_t u32_array_read(struct file *file, char __user *buf, size_t len, loff_t *ppos)
{
	size_t size = strlen((const char *)file->private_data);
	return simple_read_from_buffer(buf, len, ppos, file->private_data, size);
}

static int u32_array_release(struct inode *inode, struct file *file)
{
	kfree(file->private_data);
	return 0;
}

static const struct file_operations u32_array_fops = {
	.llseek = no_llseek,
	.read = u32_array_read,
	.open = u32_array_open,
	.release = u32_array_release,
};

extern "C" struct dentry *debugfs_create_u32_array(const char *name, umode_t mode, struct dentry *parent,
						   u32 *array, u32 elements)
{
	struct array_data *data = (struct array_data *)kmalloc(sizeof(*data), GFP_KERNEL);
	if (!data)
		return nullptr;
	data->array = array;
	data->elements = elements;
	struct dentry *de = debugfs_create_file_unsafe(name, mode, parent, data, &u32_array_fops);
	if (!de)
		kfree(data);
	return de;
}
EXPORT_SYMBOL_GPL(debugfs_create_u32_array);

void debugfs_file_free_data(struct dentry *dentry, struct inode *inode)
{
	void *fsd = dentry->d_fsdata;
	const struct file_operations *real_fops =
		(unsigned long)fsd & DEBUGFS_FSDATA_IS_REAL_FOPS_BIT
			? (const struct file_operations *)((unsigned long)fsd & ~DEBUGFS_FSDATA_IS_REAL_FOPS_BIT)
			: ((struct debugfs_fsdata *)fsd)->real_fops;
	if (real_fops == &u32_array_fops)
		kfree(inode->i_private);
}

/* ---- register sets ---- */

extern "C" void debugfs_print_regs32(struct seq_file *s, const struct debugfs_reg32 *regs, int nregs,
				     void __iomem *base, const char *prefix)
{
	for (int i = 0; i < nregs; i++, regs++) {
		if (prefix)
			seq_printf(s, "%s", prefix);
		seq_printf(s, "%s = 0x%08x\n", regs->name, readl((u8 __iomem *)base + regs->offset));
		if (seq_has_overflowed(s))
			break;
	}
}
EXPORT_SYMBOL_GPL(debugfs_print_regs32);

static int debugfs_show_regset32(struct seq_file *s, void *data)
{
	struct debugfs_regset32 *regset = (struct debugfs_regset32 *)s->private_;
	debugfs_print_regs32(s, regset->regs, regset->nregs, regset->base, "");
	return 0;
}

static int debugfs_open_regset32(struct inode *inode, struct file *file)
{
	return single_open(file, debugfs_show_regset32, inode->i_private);
}

static const struct file_operations fops_regset32 = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = debugfs_open_regset32,
	.release = single_release,
};

extern "C" struct dentry *debugfs_create_regset32(const char *name, umode_t mode, struct dentry *parent,
						  struct debugfs_regset32 *regset)
{
	return debugfs_create_file(name, mode, parent, regset, &fops_regset32);
}
EXPORT_SYMBOL_GPL(debugfs_create_regset32);

/* ---- device-managed text files ---- */

struct debugfs_devm_entry {
	int (*read)(struct seq_file *seq, void *data);
	struct device *dev;
};

static int debugfs_devm_entry_open(struct inode *inode, struct file *f)
{
	struct debugfs_devm_entry *entry = (struct debugfs_devm_entry *)inode->i_private;
	return single_open(f, entry->read, entry->dev);
}

static const struct file_operations debugfs_devm_entry_ops = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = debugfs_devm_entry_open,
	.release = single_release,
};

extern "C" struct dentry *debugfs_create_devm_seqfile(struct device *dev, const char *name,
						      struct dentry *parent,
						      int (*read_fn)(struct seq_file *s, void *data))
{
	if (IS_ERR(parent))
		return (struct dentry *)ERR_PTR(-ENOENT);
	struct debugfs_devm_entry *entry =
		(struct debugfs_devm_entry *)devm_kzalloc(dev, sizeof(*entry), GFP_KERNEL);
	if (!entry)
		return (struct dentry *)ERR_PTR(-ENOMEM);
	entry->read = read_fn;
	entry->dev = dev;
	return debugfs_create_file(name, 0444, parent, entry, &debugfs_devm_entry_ops);
}
EXPORT_SYMBOL_GPL(debugfs_create_devm_seqfile);
