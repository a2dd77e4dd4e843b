/* SPDX-License-Identifier: GPL-2.0 */
/* Reading a whole file into a kernel buffer for a kernel service (a module, firmware, ...). */
#ifndef _NORVA_KERNEL_READ_FILE_H
#define _NORVA_KERNEL_READ_FILE_H

#include <norva/compiler.h>
#include <norva/types.h>

enum kernel_read_file_id {
	READING_UNKNOWN,
	READING_FIRMWARE,
	READING_MODULE,
	READING_KEXEC_IMAGE,
	READING_KEXEC_INITRAMFS,
	READING_POLICY,
	READING_X509_CERTIFICATE,
	READING_MAX_ID,
};

struct file;

__BEGIN_DECLS
/*
 * Reads the regular file open as fd, of at most max_size bytes, into a new
 * vmalloc'ed buffer (*buf, freed with vfree): its size, or -EBADF, -EINVAL
 * (not regular, empty), -EFBIG (larger than max_size), -ETXTBSY (open for
 * writing), -ENOMEM, -EIO (changed size) or the read's error.
 */
ssize_t kernel_read_file_from_fd(int fd, void **buf, loff_t max_size,
				 enum kernel_read_file_id id);
ssize_t kernel_read_file(struct file *file, void **buf, loff_t max_size,
			 enum kernel_read_file_id id);
__END_DECLS

#endif
