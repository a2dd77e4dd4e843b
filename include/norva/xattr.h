/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Extended attributes: named byte strings attached to an inode. A name's
 * prefix ("user.", "trusted.", "security.", "system.") selects the
 * permission rule and, through the super block's s_xattr array, the file
 * system's handler. In-memory file systems keep them in simple_xattrs.
 */
#ifndef _NORVA_XATTR_H
#define _NORVA_XATTR_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/spinlock.h>
#include <norva/types.h>

struct dentry;
struct inode;

/* Set flags. */
#define XATTR_CREATE 0x1  /* fail if the attribute exists */
#define XATTR_REPLACE 0x2 /* fail if it does not */

/* Limits: a name without its NUL; a value; a list. */
#define XATTR_NAME_MAX 255
#define XATTR_SIZE_MAX 65536
#define XATTR_LIST_MAX 65536

#define XATTR_SECURITY_PREFIX "security."
#define XATTR_SECURITY_PREFIX_LEN (sizeof(XATTR_SECURITY_PREFIX) - 1)
#define XATTR_SYSTEM_PREFIX "system."
#define XATTR_SYSTEM_PREFIX_LEN (sizeof(XATTR_SYSTEM_PREFIX) - 1)
#define XATTR_TRUSTED_PREFIX "trusted."
#define XATTR_TRUSTED_PREFIX_LEN (sizeof(XATTR_TRUSTED_PREFIX) - 1)
#define XATTR_USER_PREFIX "user."
#define XATTR_USER_PREFIX_LEN (sizeof(XATTR_USER_PREFIX) - 1)
#define XATTR_NAME_CAPS "security.capability"
#define XATTR_NAME_POSIX_ACL_ACCESS "system.posix_acl_access"
#define XATTR_NAME_POSIX_ACL_DEFAULT "system.posix_acl_default"

/* The handler of one prefix (or one full name) of a file system. */
struct xattr_handler {
	const char *name;   /* the full name handled; listed by generic_listxattr */
	const char *prefix; /* the prefix handled; null: name is a full name */
	int flags;          /* passed back to the handler */
	bool (*list)(struct dentry *dentry);
	/* The value's length, or the value copied into buffer; a negative error. */
	int (*get)(const struct xattr_handler *handler, struct dentry *dentry, struct inode *inode,
		   const char *name, void *buffer, size_t size);
	/* Stores the value; a null value removes the attribute. */
	int (*set)(const struct xattr_handler *handler, struct dentry *dentry, struct inode *inode,
		   const char *name, const void *buffer, size_t size, int flags);
};

/* The attributes of one in-memory inode. */
struct simple_xattrs {
	struct list_head head;
	spinlock_t lock; /* guards head */
};

/* One attribute, allocated as one block with its value. */
struct simple_xattr {
	struct list_head list;
	char *name; /* the full name, a private copy */
	size_t size;
	char value[];
};

static inline void simple_xattrs_init(struct simple_xattrs *xattrs)
{
	INIT_LIST_HEAD(&xattrs->head);
	spin_lock_init(&xattrs->lock);
}

__BEGIN_DECLS
/* The full name again, from the name a handler received. */
const char *xattr_full_name(const struct xattr_handler *handler, const char *name);
ssize_t __vfs_getxattr(struct dentry *dentry, struct inode *inode, const char *name, void *value,
		       size_t size);
ssize_t vfs_getxattr(struct dentry *dentry, const char *name, void *value, size_t size);
ssize_t vfs_listxattr(struct dentry *dentry, char *list, size_t size);
int __vfs_setxattr(struct dentry *dentry, struct inode *inode, const char *name,
		   const void *value, size_t size, int flags);
int __vfs_setxattr_noperm(struct dentry *dentry, const char *name, const void *value, size_t size,
			  int flags);
int __vfs_setxattr_locked(struct dentry *dentry, const char *name, const void *value, size_t size,
			  int flags, struct inode **delegated_inode);
int vfs_setxattr(struct dentry *dentry, const char *name, const void *value, size_t size,
		 int flags);
int __vfs_removexattr(struct dentry *dentry, const char *name);
int __vfs_removexattr_locked(struct dentry *dentry, const char *name,
			     struct inode **delegated_inode);
int vfs_removexattr(struct dentry *dentry, const char *name);
ssize_t vfs_getxattr_alloc(struct dentry *dentry, const char *name, char **xattr_value,
			   size_t xattr_size, gfp_t flags);
ssize_t generic_listxattr(struct dentry *dentry, char *buffer, size_t buffer_size);
int xattr_list_one(char **buffer, ssize_t *remaining_size, const char *name);

/* In-memory attribute lists. */
struct simple_xattr *simple_xattr_alloc(const void *value, size_t size);
int simple_xattr_get(struct simple_xattrs *xattrs, const char *name, void *buffer, size_t size);
int simple_xattr_set(struct simple_xattrs *xattrs, const char *name, const void *value,
		     size_t size, int flags);
ssize_t simple_xattr_list(struct inode *inode, struct simple_xattrs *xattrs, char *buffer,
			  size_t size);
void simple_xattr_list_add(struct simple_xattrs *xattrs, struct simple_xattr *new_xattr);
/* Frees every entry (the inode is being evicted). */
void simple_xattrs_free(struct simple_xattrs *xattrs);

long sys_setxattr(const char __user *pathname, const char __user *name, const void __user *value,
		  size_t size, int flags);
long sys_lsetxattr(const char __user *pathname, const char __user *name,
		   const void __user *value, size_t size, int flags);
long sys_fsetxattr(int fd, const char __user *name, const void __user *value, size_t size,
		   int flags);
long sys_getxattr(const char __user *pathname, const char __user *name, void __user *value,
		  size_t size);
long sys_lgetxattr(const char __user *pathname, const char __user *name, void __user *value,
		   size_t size);
long sys_fgetxattr(int fd, const char __user *name, void __user *value, size_t size);
long sys_listxattr(const char __user *pathname, char __user *list, size_t size);
long sys_llistxattr(const char __user *pathname, char __user *list, size_t size);
long sys_flistxattr(int fd, char __user *list, size_t size);
long sys_removexattr(const char __user *pathname, const char __user *name);
long sys_lremovexattr(const char __user *pathname, const char __user *name);
long sys_fremovexattr(int fd, const char __user *name);
__END_DECLS

#endif /* _NORVA_XATTR_H */
