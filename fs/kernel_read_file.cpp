// SPDX-License-Identifier: GPL-2.0
/*
 * A whole file into a kernel buffer, for the kernel's own use: the file is
 * denied to writers while it is read, so the buffer is one version of it.
 */
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/kernel_read_file.h>
#include <norva/vmalloc.h>

extern "C" {

ssize_t kernel_read_file(struct file *file, void **buf, loff_t max_size,
			 enum kernel_read_file_id id)
{
	loff_t i_size, pos = 0;
	ssize_t ret;

	if (!S_ISREG(file_inode(file)->i_mode) || max_size < 0)
		return -EINVAL;
	if (!(file->f_mode & FM_READ))
		return -EBADF;
	ret = deny_write_access(file);
	if (ret)
		return ret;
	i_size = i_size_read(file_inode(file));
	if (i_size <= 0) {
		ret = -EINVAL;
		goto out;
	}
	if (i_size > max_size) {
		ret = -EFBIG;
		goto out;
	}
	*buf = vmalloc((unsigned long)i_size);
	if (!*buf) {
		ret = -ENOMEM;
		goto out;
	}
	while (pos < i_size) {
		ssize_t bytes = kernel_read(file, (char *)*buf + pos, i_size - pos, &pos);

		if (bytes < 0) {
			ret = bytes;
			goto out_free;
		}
		if (bytes == 0)
			break;
	}
	if (pos != i_size) {
		ret = -EIO;
		goto out_free;
	}
	ret = (ssize_t)pos;
	goto out;
out_free:
	vfree(*buf);
	*buf = nullptr;
out:
	allow_write_access(file);
	return ret;
}

ssize_t kernel_read_file_from_fd(int fd, void **buf, loff_t max_size,
				 enum kernel_read_file_id id)
{
	struct fd f = fdget(fd);
	ssize_t ret;

	if (!f.file)
		return -EBADF;
	ret = kernel_read_file(f.file, buf, max_size, id);
	fdput(f);
	return ret;
}

} /* extern "C" */
