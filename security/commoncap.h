/* SPDX-License-Identifier: GPL-2.0 */
/*
 * File capabilities inside the capability module: the attribute record
 * "security.capability" and its reading for exec (commoncap_file.cpp).
 */
#ifndef _SECURITY_COMMONCAP_H
#define _SECURITY_COMMONCAP_H

#include <norva/capability.h>
#include <norva/compiler.h>
#include <norva/types.h>

#define XATTR_CAPS_SUFFIX "capability"
#define XATTR_NAME_CAPS "security.capability"

#define VFS_CAP_REVISION_MASK 0xFF000000U
#define VFS_CAP_FLAGS_EFFECTIVE 0x000001U
#define VFS_CAP_REVISION_1 0x01000000U
#define VFS_CAP_REVISION_2 0x02000000U
#define VFS_CAP_REVISION_3 0x03000000U
#define XATTR_CAPS_SZ_1 12
#define XATTR_CAPS_SZ_2 20
#define XATTR_CAPS_SZ_3 24

/* The attribute as the kernel uses it: sets with bits above 37 cleared. */
struct cpu_vfs_cap_data {
	u32 magic_etc;
	kernel_cap_t permitted;
	kernel_cap_t inheritable;
};

struct norva_binprm;
struct dentry;

__BEGIN_DECLS
/*
 * The file capabilities that apply to bprm's program: 0 with caps filled,
 * -ENODATA when there are none to apply (switched off, a mount without
 * set-user-ID programs, another namespace's, no attribute), or the error.
 */
int bprm_read_file_caps(struct norva_binprm *bprm, struct cpu_vfs_cap_data *caps);
int get_vfs_caps_from_disk(const struct dentry *dentry, struct cpu_vfs_cap_data *cpu_caps);
__END_DECLS

#endif
