/* SPDX-License-Identifier: GPL-2.0 */
/* Reading a whole file into kernel memory (firmware, modules, images). */
#ifndef _NORVA_KERNEL_READ_FILE_H
#define _NORVA_KERNEL_READ_FILE_H

#include <norva/compiler.h>
#include <norva/types.h>

struct file;

/* What a read is for, as the security hooks are told. */
enum kernel_read_file_id {
	READING_UNKNOWN = 0,
	READING_FIRMWARE = 1,
	READING_FIRMWARE_PREALLOC_BUFFER = 2,
	READING_MODULE = 3,
	READING_KEXEC_IMAGE = 4,
	READING_KEXEC_INITRAMFS = 5,
	READING_POLICY = 6,
	READING_X509_CERTIFICATE = 7,
	READING_MAX_ID = 8,
};

__BEGIN_DECLS

/*
 * The whole of a regular file into *buf (vmalloc'ed, or the caller's buffer
 * of max_size bytes for READING_FIRMWARE_PREALLOC_BUFFER), its length into
 * *size. max_size 0 means no limit; a larger file gives -EFBIG. On failure
 * an allocated buffer is freed and *buf set to NULL.
 */
int kernel_read_file(struct file *file, void **buf, loff_t *size, loff_t max_size, enum kernel_read_file_id id);
int kernel_read_file_from_path(const char *path, void **buf, loff_t *size, loff_t max_size,
			       enum kernel_read_file_id id);
int kernel_read_file_from_fd(int fd, void **buf, loff_t *size, loff_t max_size, enum kernel_read_file_id id);

__END_DECLS

#endif
