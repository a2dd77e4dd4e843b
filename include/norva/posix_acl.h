/* SPDX-License-Identifier: GPL-2.0 */
/*
 * POSIX access control lists: the owner, group and other bits extended by
 * named users and groups under a mask. An ACL is immutable once shared
 * (changes build a clone); an inode caches its access and default ACLs in
 * i_acl and i_default_acl, read under RCU and exchanged atomically. The
 * user-visible form is the value of "system.posix_acl_access" and
 * "system.posix_acl_default": version 2, then 8-byte entries.
 */
#ifndef _NORVA_POSIX_ACL_H
#define _NORVA_POSIX_ACL_H

#include <norva/compiler.h>
#include <norva/fs.h>
#include <norva/rcupdate.h>
#include <norva/refcount.h>
#include <norva/types.h>
#include <norva/uidgid.h>

struct user_namespace;
struct xattr_handler;

/* Entry kinds. */
#define ACL_USER_OBJ 0x01
#define ACL_USER 0x02
#define ACL_GROUP_OBJ 0x04
#define ACL_GROUP 0x08
#define ACL_MASK 0x10
#define ACL_OTHER 0x20

/* Permission bits of an entry. */
#define ACL_READ 0x04
#define ACL_WRITE 0x02
#define ACL_EXECUTE 0x01

/* ACL types; also the flags of the two attribute handlers. */
#define ACL_TYPE_ACCESS 0x8000
#define ACL_TYPE_DEFAULT 0x4000

#define ACL_UNDEFINED_ID ((u32)-1)

struct posix_acl_entry {
	short e_tag;
	unsigned short e_perm;
	union {
		kuid_t e_uid;
		kgid_t e_gid;
	};
};

struct posix_acl {
	refcount_t a_refcount;
	struct rcu_head a_rcu;
	unsigned int a_count;
	struct posix_acl_entry a_entries[];
};

#define FOREACH_ACL_ENTRY(pa, acl, pe) \
	for ((pa) = (acl)->a_entries, (pe) = (pa) + (acl)->a_count; (pa) < (pe); (pa)++)

/* The attribute value (little-endian, as the user sees it). */
#define POSIX_ACL_XATTR_VERSION 0x0002

struct posix_acl_xattr_entry {
	__le16 e_tag;
	__le16 e_perm;
	__le32 e_id;
};

struct posix_acl_xattr_header {
	__le32 a_version;
};

static_assert(sizeof(struct posix_acl_xattr_header) == 4);
static_assert(sizeof(struct posix_acl_xattr_entry) == 8);

static inline size_t posix_acl_xattr_size(int count)
{
	return sizeof(struct posix_acl_xattr_header) + count * sizeof(struct posix_acl_xattr_entry);
}

static inline int posix_acl_xattr_count(size_t size)
{
	if (size < sizeof(struct posix_acl_xattr_header))
		return -1;
	size -= sizeof(struct posix_acl_xattr_header);
	if (size % sizeof(struct posix_acl_xattr_entry))
		return -1;
	return (int)(size / sizeof(struct posix_acl_xattr_entry));
}

/* Every slot value with bit 0 set: the not-cached marker or a reader's sentinel. */
static inline bool is_uncached_acl(struct posix_acl *acl)
{
	return (long)acl & 1;
}

static inline bool IS_POSIXACL(const struct inode *inode)
{
	return inode->i_sb->s_flags & SB_POSIXACL;
}

static inline struct posix_acl *posix_acl_dup(struct posix_acl *acl)
{
	if (acl)
		refcount_inc(&acl->a_refcount);
	return acl;
}

/* No ACL known, and none to ask for: both slots cached empty. */
static inline void cache_no_acl(struct inode *inode)
{
	inode->i_acl = nullptr;
	inode->i_default_acl = nullptr;
}

__BEGIN_DECLS
extern const struct xattr_handler posix_acl_access_xattr_handler;
extern const struct xattr_handler posix_acl_default_xattr_handler;

void posix_acl_release(struct posix_acl *acl);
void posix_acl_init(struct posix_acl *acl, int count);
struct posix_acl *posix_acl_alloc(int count, gfp_t flags);
struct posix_acl *posix_acl_clone(const struct posix_acl *acl, gfp_t flags);
struct posix_acl *posix_acl_from_mode(umode_t mode, gfp_t flags);
int posix_acl_valid(struct user_namespace *user_ns, const struct posix_acl *acl);
int posix_acl_equiv_mode(const struct posix_acl *acl, umode_t *mode_p);
int posix_acl_permission(struct inode *inode, const struct posix_acl *acl, int want);
struct posix_acl *posix_acl_from_xattr(struct user_namespace *user_ns, const void *value,
				       size_t size);
int posix_acl_to_xattr(struct user_namespace *user_ns, const struct posix_acl *acl, void *buffer,
		       size_t size);
void posix_acl_fix_xattr_from_user(void *value, size_t size);
void posix_acl_fix_xattr_to_user(void *value, size_t size);

/* The cache. */
struct posix_acl *get_cached_acl(struct inode *inode, int type);
struct posix_acl *get_cached_acl_rcu(struct inode *inode, int type);
void set_cached_acl(struct inode *inode, int type, struct posix_acl *acl);
void forget_cached_acl(struct inode *inode, int type);
void forget_all_cached_acls(struct inode *inode);
struct posix_acl *get_acl(struct inode *inode, int type);

/* Mode interplay. */
int posix_acl_create(struct inode *dir, umode_t *mode, struct posix_acl **default_acl,
		     struct posix_acl **acl);
int __posix_acl_create(struct posix_acl **acl, gfp_t gfp, umode_t *mode_p);
int posix_acl_chmod(struct inode *inode, umode_t mode);
int __posix_acl_chmod(struct posix_acl **acl, gfp_t gfp, umode_t mode);
int posix_acl_update_mode(struct inode *inode, umode_t *mode_p, struct posix_acl **acl);
int set_posix_acl(struct inode *inode, int type, struct posix_acl *acl);

/* For in-memory file systems: the cache is the only store. */
int simple_set_acl(struct inode *inode, struct posix_acl *acl, int type);
int simple_acl_create(struct inode *dir, struct inode *inode);
__END_DECLS

#endif /* _NORVA_POSIX_ACL_H */
