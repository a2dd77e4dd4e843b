/* SPDX-License-Identifier: GPL-2.0 */
/*
 * File handles: a file named by stable numbers (inode number and
 * generation, optionally those of its parent directory) instead of by a
 * path. A file system takes part through the export operations of its
 * super block; lengths of handles are counted in 32-bit words.
 */
#ifndef _NORVA_EXPORTFS_H
#define _NORVA_EXPORTFS_H

#include <norva/compiler.h>
#include <norva/types.h>

struct dentry;
struct inode;
struct super_block;
struct vfsmount;

/* Handle types; only 1, 2 and 255 are produced by the generic encoder. */
enum fid_type {
	FILEID_ROOT = 0,
	FILEID_INO32_GEN = 1,
	FILEID_INO32_GEN_PARENT = 2,
	FILEID_BTRFS_WITHOUT_PARENT = 0x4d,
	FILEID_BTRFS_WITH_PARENT = 0x4e,
	FILEID_BTRFS_WITH_PARENT_ROOT = 0x4f,
	FILEID_UDF_WITHOUT_PARENT = 0x51,
	FILEID_UDF_WITH_PARENT = 0x52,
	FILEID_NILFS_WITHOUT_PARENT = 0x61,
	FILEID_NILFS_WITH_PARENT = 0x62,
	FILEID_FAT_WITHOUT_PARENT = 0x71,
	FILEID_FAT_WITH_PARENT = 0x72,
	FILEID_LUSTRE = 0x97,
	FILEID_INVALID = 0xff, /* the buffer was too small: the needed length is stored */
};

/* A handle body. */
struct fid {
	union {
		struct {
			u32 ino;
			u32 gen;
			u32 parent_ino;
			u32 parent_gen;
		} i32;
		struct {
			u32 block;
			u16 partref;
			u16 parent_partref;
			u32 generation;
			u32 parent_block;
			u32 parent_generation;
		} udf;
		__u32 raw[0];
	};
};

/* A file system's handle callbacks (the super block's s_export_op). */
struct export_operations {
	int (*encode_fh)(struct inode *inode, __u32 *fh, int *max_len, struct inode *parent);
	struct dentry *(*fh_to_dentry)(struct super_block *sb, struct fid *fid, int fh_len,
				       int fh_type);
	struct dentry *(*fh_to_parent)(struct super_block *sb, struct fid *fid, int fh_len,
				       int fh_type);
	int (*get_name)(struct dentry *parent, char *name, struct dentry *child);
	struct dentry *(*get_parent)(struct dentry *child);
	int (*commit_metadata)(struct inode *inode);
	int (*get_uuid)(struct super_block *sb, u8 *buf, u32 *len, u64 *offset);
	int (*map_blocks)(struct inode *inode, loff_t offset, u64 len, void *iomap, bool write,
			  u32 *device_generation);
	int (*commit_blocks)(struct inode *inode, void *iomaps, int nr_iomaps, void *iattr);
};

/* The user record of the handle system calls; f_handle holds handle_bytes bytes. */
struct file_handle {
	__u32 handle_bytes;
	int handle_type;
	unsigned char f_handle[0];
};

static_assert(sizeof(struct file_handle) == 8, "file_handle header");
static_assert(__builtin_offsetof(struct file_handle, handle_type) == 4, "file_handle type");
static_assert(__builtin_offsetof(struct file_handle, f_handle) == 8, "file_handle bytes");

/* The largest handle in bytes. */
#define MAX_HANDLE_SZ 128

/* The longest name get_name finds, without the NUL. */
#define EXPORTFS_NAME_MAX 255

__BEGIN_DECLS
/* The handle type; *max_len (words) is the room on entry and the length used or needed on return. */
int exportfs_encode_inode_fh(struct inode *inode, struct fid *fid, int *max_len, struct inode *parent);
/* Encodes the dentry's inode, with its parent when connectable and it is not a directory. */
int exportfs_encode_fh(struct dentry *dentry, struct fid *fid, int *max_len, int connectable);
/*
 * A referenced dentry connected to its file system's root for a handle, or
 * -ESTALE / -ENOMEM; acceptable(context, dentry) != 0 accepts a dentry, a
 * null acceptable accepts anything (also a detached dentry).
 */
struct dentry *exportfs_decode_fh(struct vfsmount *mnt, struct fid *fid, int fh_len, int fileid_type,
				  int (*acceptable)(void *, struct dentry *), void *context);

/*
 * Decoders for file systems whose handles are 32-bit inode numbers and
 * generations (FILEID_INO32_GEN, with the parent FILEID_INO32_GEN_PARENT):
 * get_inode finds the inode; the result is its dentry, NULL for a handle
 * too short, -ESTALE without an inode.
 */
struct dentry *generic_fh_to_dentry(struct super_block *sb, struct fid *fid, int fh_len, int fh_type,
				    struct inode *(*get_inode)(struct super_block *sb, u64 ino, u32 gen));
struct dentry *generic_fh_to_parent(struct super_block *sb, struct fid *fid, int fh_len, int fh_type,
				    struct inode *(*get_inode)(struct super_block *sb, u64 ino, u32 gen));

long sys_name_to_handle_at(int dfd, const char __user *name, struct file_handle __user *handle,
			   int __user *mnt_id, int flag);
long sys_open_by_handle_at(int mountdirfd, struct file_handle __user *handle, int flags);
__END_DECLS

#endif /* _NORVA_EXPORTFS_H */
