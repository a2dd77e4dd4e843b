/* SPDX-License-Identifier: GPL-2.0 */
/* Mounting the real root file system when the initial tree has no init program. */
#ifndef _INIT_DO_MOUNTS_H
#define _INIT_DO_MOUNTS_H

#include <norva/compiler.h>
#include <norva/types.h>

/* The "root=" device name and the "rootfstype=" list, read by the rootfs choice. */
extern char saved_root_name[64];
extern char *root_fs_names;

__BEGIN_DECLS
extern u32 ROOT_DEV;
extern int root_mountflags;
void prepare_namespace(void);
void mount_root(void);
void mount_block_root(char *name, int flags);
dev_t name_to_dev_t(const char *name);
bool initrd_load(void);
__END_DECLS

#endif
