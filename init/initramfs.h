/* SPDX-License-Identifier: GPL-2.0 */
/* The initial RAM file system unpacker's entry points inside init. */
#ifndef _INIT_INITRAMFS_H
#define _INIT_INITRAMFS_H

#include <norva/compiler.h>

__BEGIN_DECLS
/* The archive built into the image, a plain newc archive. */
extern char __irf_start[], __irf_end[];

/* Unpacks an archive (plain, compressed or mixed) into the root; NULL or the first error's text. */
char *unpack_to_rootfs(char *buf, unsigned long len);
/* The root-file-system initcall: the built-in archive, then the initrd. */
int populate_rootfs(void);
__END_DECLS

#endif
