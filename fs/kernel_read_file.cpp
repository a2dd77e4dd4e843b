// SPDX-License-Identifier: GPL-2.0
/*
 * Reading a whole regular file into kernel memory, with writers kept out
 * while it is read.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/kernel_read_file.h>
#include <norva/open.h>
#include <norva/vmalloc.h>

extern "C" {

int kernel_read_file(struct file *file, void **buf, loff_t *size, loff_t max_size, enum kernel_read_file_id id)
{
	loff_t i_size, pos = 0;
	ssize_t bytes = 0;
	int ret;

	if (!S_ISREG(file_inode(file)->i_mode) || max_size < 0)
		return -EINVAL;
	ret = deny_write_access(file);
	if (ret)
		return ret;
	i_size = i_size_read(file_inode(file));
	if (max_size > 0 && i_size > max_size) {
		ret = -EFBIG;
		goto out;
	}
	if (i_size <= 0) {
		ret = -EINVAL;
		goto out;
	}
	if (id != READING_FIRMWARE_PREALLOC_BUFFER)
		*buf = vmalloc((unsigned long)i_size);
	if (!*buf) {
		ret = -ENOMEM;
		goto out;
	}
	while (pos < i_size) {
		bytes = kernel_read(file, (char *)*buf + pos, (size_t)(i_size - pos), &pos);
		if (bytes < 0) {
			ret = (int)bytes;
			goto out_free;
		}
		if (bytes == 0)
			break;
	}
	if (pos != i_size) {
		ret = -EIO;
		goto out_free;
	}
	*size = pos;
	goto out;

out_free:
	if (id != READING_FIRMWARE_PREALLOC_BUFFER) {
		vfree(*buf);
		*buf = nullptr;
	}
out:
	allow_write_access(file);
	return ret;
}
EXPORT_SYMBOL_GPL(kernel_read_file);

int kernel_read_file_from_path(const char *path, void **buf, loff_t *size, loff_t max_size,
			       enum kernel_read_file_id id)
{
	struct file *file;
	int ret;

	if (!path || !*path)
		return -EINVAL;
	file = filp_open(path, O_RDONLY, 0);
	if (IS_ERR(file))
		return (int)PTR_ERR(file);
	ret = kernel_read_file(file, buf, size, max_size, id);
	fput(file);
	return ret;
}
EXPORT_SYMBOL_GPL(kernel_read_file_from_path);

int kernel_read_file_from_fd(int fd, void **buf, loff_t *size, loff_t max_size, enum kernel_read_file_id id)
{
	struct fd f = fdget((unsigned int)fd);
	int ret = -EBADF;

	if (!f.file || !(f.file->f_mode & FM_READ))
		goto out;
	ret = kernel_read_file(f.file, buf, size, max_size, id);
out:
	fdput(f);
	return ret;
}
EXPORT_SYMBOL_GPL(kernel_read_file_from_fd);

} /* extern "C" */
