// SPDX-License-Identifier: GPL-2.0
/*
 * The simple file-system library, file helpers: data between a kernel
 * buffer and the caller's at a file position, transaction files (one
 * request written, the answer read back), attribute files (one number as
 * text), and the checks and decoders file systems share.
 */
#include <norva/libfs.h>
#include <norva/fs.h>
#include <norva/dcache.h>
#include <norva/gfp.h>
#include <norva/mm.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/sprintf.h>
#include <norva/kstrtox.h>
#include <norva/uaccess.h>
#include <norva/spinlock.h>
#include <norva/mutex.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/bug.h>
#include <norva/open.h>
#include <asm/page.h>

/* ---- Buffers at a file position ---- */

extern "C" ssize_t simple_read_from_buffer(void __user *to, size_t count, loff_t *ppos,
					   const void *from, size_t available)
{
	loff_t pos = *ppos;
	size_t ret;

	if (pos < 0)
		return -EINVAL;
	if (pos >= (loff_t)available || !count)
		return 0;
	if (count > available - pos)
		count = available - pos;
	ret = copy_to_user(to, (const char *)from + pos, count);
	if (ret == count)
		return -EFAULT;
	count -= ret;
	*ppos = pos + count;
	return count;
}
EXPORT_SYMBOL(simple_read_from_buffer);

extern "C" ssize_t simple_write_to_buffer(void *to, size_t available, loff_t *ppos,
					  const void __user *from, size_t count)
{
	loff_t pos = *ppos;
	size_t res;

	if (pos < 0)
		return -EINVAL;
	if (pos >= (loff_t)available || !count)
		return 0;
	if (count > available - pos)
		count = available - pos;
	/* Bytes that could not be copied are left zeroed. */
	res = copy_from_user((char *)to + pos, from, count);
	if (res == count)
		return -EFAULT;
	count -= res;
	*ppos = pos + count;
	return count;
}
EXPORT_SYMBOL(simple_write_to_buffer);

extern "C" ssize_t memory_read_from_buffer(void *to, size_t count, loff_t *ppos, const void *from,
					   size_t available)
{
	loff_t pos = *ppos;

	if (pos < 0)
		return -EINVAL;
	if (pos >= (loff_t)available)
		return 0;
	if (count > available - pos)
		count = available - pos;
	memcpy(to, (const char *)from + pos, count);
	*ppos = pos + count;
	return count;
}
EXPORT_SYMBOL(memory_read_from_buffer);

/* ---- Transaction files ---- */

static DEFINE_SPINLOCK(simple_transaction_lock);

extern "C" char *simple_transaction_get(struct file *file, const char __user *buf, size_t size)
{
	struct simple_transaction_argresp *ar;

	/* The data area is zero-filled: a NUL always follows the request. */
	if (size > SIMPLE_TRANSACTION_LIMIT - 1)
		return (char *)ERR_PTR(-EFBIG);

	ar = (struct simple_transaction_argresp *)get_zeroed_page(GFP_KERNEL);
	if (!ar)
		return (char *)ERR_PTR(-ENOMEM);

	spin_lock(&simple_transaction_lock);
	/* Only one write per open file. */
	if (file->private_data) {
		spin_unlock(&simple_transaction_lock);
		free_page((unsigned long)ar);
		return (char *)ERR_PTR(-EBUSY);
	}
	file->private_data = ar;
	spin_unlock(&simple_transaction_lock);

	if (copy_from_user(ar->data, buf, size))
		return (char *)ERR_PTR(-EFAULT);
	return ar->data;
}
EXPORT_SYMBOL(simple_transaction_get);

extern "C" void simple_transaction_set(struct file *file, size_t n)
{
	struct simple_transaction_argresp *ar = (struct simple_transaction_argresp *)file->private_data;

	BUG_ON(n > SIMPLE_TRANSACTION_LIMIT);
	/* A reader that sees the length also sees the answer. */
	smp_mb();
	ar->size = n;
}
EXPORT_SYMBOL(simple_transaction_set);

extern "C" ssize_t simple_transaction_read(struct file *file, char __user *buf, size_t size, loff_t *pos)
{
	struct simple_transaction_argresp *ar = (struct simple_transaction_argresp *)file->private_data;

	if (!ar)
		return 0;
	return simple_read_from_buffer(buf, size, pos, ar->data, ar->size);
}
EXPORT_SYMBOL(simple_transaction_read);

extern "C" int simple_transaction_release(struct inode *inode, struct file *file)
{
	free_page((unsigned long)file->private_data);
	return 0;
}
EXPORT_SYMBOL(simple_transaction_release);

/* ---- Attribute files ---- */

extern "C" int simple_attr_open(struct inode *inode, struct file *file, int (*get)(void *, u64 *),
				int (*set)(void *, u64), const char *fmt)
{
	struct simple_attr *attr = (struct simple_attr *)kzalloc(sizeof(*attr), GFP_KERNEL);

	if (!attr)
		return -ENOMEM;
	attr->get = get;
	attr->set = set;
	attr->data = inode->i_private;
	attr->fmt = fmt;
	mutex_init(&attr->mutex);
	file->private_data = attr;
	return nonseekable_open(inode, file);
}
EXPORT_SYMBOL_GPL(simple_attr_open);

extern "C" int simple_attr_release(struct inode *inode, struct file *file)
{
	kfree(file->private_data);
	return 0;
}
EXPORT_SYMBOL_GPL(simple_attr_release);

extern "C" ssize_t simple_attr_read(struct file *file, char __user *buf, size_t len, loff_t *ppos)
{
	struct simple_attr *attr = (struct simple_attr *)file->private_data;
	size_t size;
	ssize_t ret;

	if (!attr->get)
		return -EACCES;
	ret = mutex_lock_interruptible(&attr->mutex);
	if (ret)
		return ret;

	if (*ppos && attr->get_buf[0]) {
		/* A continued read returns the text of the first one. */
		size = strlen(attr->get_buf);
	} else {
		u64 val;
		ret = attr->get(attr->data, &val);
		if (ret)
			goto out;
		size = scnprintf(attr->get_buf, sizeof(attr->get_buf), attr->fmt, (unsigned long long)val);
	}
	ret = simple_read_from_buffer(buf, len, ppos, attr->get_buf, size);
out:
	mutex_unlock(&attr->mutex);
	return ret;
}
EXPORT_SYMBOL_GPL(simple_attr_read);

extern "C" ssize_t simple_attr_write(struct file *file, const char __user *buf, size_t len, loff_t *ppos)
{
	struct simple_attr *attr = (struct simple_attr *)file->private_data;
	unsigned long long val;
	size_t size;
	ssize_t ret;

	if (!attr->set)
		return -EACCES;
	ret = mutex_lock_interruptible(&attr->mutex);
	if (ret)
		return ret;

	/*
	 * Only what fits the buffer is parsed: longer text is refused rather
	 * than stored cut short and reported as written whole.
	 */
	ret = -EINVAL;
	if (len > sizeof(attr->set_buf) - 1)
		goto out;
	ret = -EFAULT;
	size = len;
	if (copy_from_user(attr->set_buf, buf, size))
		goto out;
	attr->set_buf[size] = '\0';
	ret = kstrtoull(attr->set_buf, 0, &val);
	if (ret)
		goto out;
	ret = attr->set(attr->data, val);
	if (ret == 0)
		ret = len;
out:
	mutex_unlock(&attr->mutex);
	return ret;
}
EXPORT_SYMBOL_GPL(simple_attr_write);

/* ---- Checks and decoders ---- */

extern "C" int generic_check_addressable(unsigned blocksize_bits, u64 num_blocks)
{
	u64 last_fs_block = num_blocks - 1;
	u64 last_fs_page;

	if (unlikely(num_blocks == 0))
		return 0;
	if ((blocksize_bits < 9) || (blocksize_bits > PAGE_SHIFT))
		return -EINVAL;
	/* Only now is the shift known to be in range. */
	last_fs_page = last_fs_block >> (PAGE_SHIFT - blocksize_bits);
	if ((last_fs_block > (~0ULL >> (blocksize_bits - 9))) || (last_fs_page > (pgoff_t)(~0ULL)))
		return -EFBIG;
	return 0;
}
EXPORT_SYMBOL(generic_check_addressable);
