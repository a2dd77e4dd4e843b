// SPDX-License-Identifier: GPL-2.0
/*
 * The kernfs node tree: creation, lookup, removal and renaming of nodes,
 * each directory keeping its children ordered by (hash, namespace, name).
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kernfs.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <norva/slab.h>
#include <norva/fs.h>
#include <norva/namei.h>
#include <norva/string.h>

#include <norva/timekeeping.h>
#include <norva/wait.h>

#include "kernfs-internal.h"

struct kmem_cache *kernfs_node_cache;

DEFINE_MUTEX(kernfs_mutex);
DEFINE_SPINLOCK(kernfs_rename_lock);
/* Guards every root's ino_idr, last_ino and next_generation. */
static DEFINE_SPINLOCK(kernfs_idr_lock);
/* Guards the shared buffer of the continuation printers and of the path walk. */
static DEFINE_SPINLOCK(kernfs_pr_cont_lock);
static char kernfs_pr_cont_buf[PATH_MAX] __guarded_by(kernfs_pr_cont_lock);
/* Serialises the lazy creation of nodes' attribute records. */
static DEFINE_MUTEX(kernfs_iattr_mutex);

#define rb_to_kn(X) rb_entry((X), struct kernfs_node, rb)

extern "C" unsigned int kernfs_name_hash(const char *name, const void *ns)
{
	u32 hash = (u32)(unsigned long)ns;
	for (const unsigned char *p = (const unsigned char *)name; *p; p++)
		hash = (hash + ((u32)*p << 4) + (*p >> 4)) * 11;
	hash = (hash * 0x61C88647u) & 0x7fffffff;
	/* 0, 1 and INT_MAX are the listing's ".", ".." and end. */
	if (hash < 2)
		hash += 2;
	else if (hash >= 0x7fffffff)
		hash = 0x7ffffffe;
	return hash;
}

static int kernfs_name_compare(unsigned int hash, const char *name, const void *ns,
			       const struct kernfs_node *kn)
{
	if (hash < kn->hash)
		return -1;
	if (hash > kn->hash)
		return 1;
	if ((unsigned long)ns < (unsigned long)kn->ns)
		return -1;
	if ((unsigned long)ns > (unsigned long)kn->ns)
		return 1;
	return strcmp(name, kn->name);
}

static int kernfs_link_sibling(struct kernfs_node *kn) __requires(kernfs_mutex)
{
	struct rb_node **node = &kn->parent->dir.children.rb_node;
	struct rb_node *parent = nullptr;

	while (*node) {
		struct kernfs_node *pos = rb_to_kn(*node);
		int result = kernfs_name_compare(kn->hash, kn->name, kn->ns, pos);
		parent = *node;
		if (result < 0)
			node = &pos->rb.rb_left;
		else if (result > 0)
			node = &pos->rb.rb_right;
		else
			return -EEXIST;
	}
	rb_link_node(&kn->rb, parent, node);
	rb_insert_color(&kn->rb, &kn->parent->dir.children);
	if (kernfs_type(kn) == KERNFS_DIR)
		kn->parent->dir.subdirs++;
	return 0;
}

/* The parent's change and modification times follow each change of its children. */
static void kernfs_touch_parent(struct kernfs_node *parent) __requires(kernfs_mutex)
{
	struct kernfs_iattrs *ps_iattr = parent ? parent->iattr : nullptr;
	if (ps_iattr) {
		ktime_get_real_ts64(&ps_iattr->ia_iattr.ia_ctime);
		ps_iattr->ia_iattr.ia_mtime = ps_iattr->ia_iattr.ia_ctime;
	}
}

/* Unlinks a linked node; true once per node, deciding who drops the tree's reference. */
static bool kernfs_unlink_sibling(struct kernfs_node *kn) __requires(kernfs_mutex)
{
	if (RB_EMPTY_NODE(&kn->rb))
		return false;
	if (kernfs_type(kn) == KERNFS_DIR)
		kn->parent->dir.subdirs--;
	rb_erase(&kn->rb, &kn->parent->dir.children);
	RB_CLEAR_NODE(&kn->rb);
	return true;
}

extern "C" void kernfs_get(struct kernfs_node *kn)
{
	if (!kn)
		return;
	WARN_ON(!atomic_read(&kn->count));
	atomic_inc(&kn->count);
}
EXPORT_SYMBOL_GPL(kernfs_get);

extern "C" void kernfs_put(struct kernfs_node *kn)
{
	/* Freeing a node drops its reference on the parent: walk up iteratively. */
	while (kn && atomic_dec_and_test(&kn->count)) {
		struct kernfs_node *parent = kn->parent;
		struct kernfs_root *root = kernfs_root(kn);

		WARN_ONCE(atomic_read(&kn->active) != KERNFS_DRAIN_BIAS,
			  "kernfs_put: %s/%s: released with incorrect active_ref %d\n", parent ? parent->name : "",
			  kn->name, atomic_read(&kn->active));
		if (kernfs_type(kn) == KERNFS_LINK)
			kernfs_put(kn->symlink.target_kn);
		kfree_const(kn->name);
		if (kn->iattr) {
			if (kn->iattr->ia_secdata)
				security_release_secctx((char *)kn->iattr->ia_secdata, kn->iattr->ia_secdata_len);
			simple_xattrs_free(&kn->iattr->xattrs);
			kfree(kn->iattr);
		}
		{
			nv::guard<spinlock_t> g(&kernfs_idr_lock);
			idr_remove(&root->ino_idr, kn->id.ino);
		}
		kmem_cache_free(kernfs_node_cache, kn);
		if (!parent) {
			/* The root node: its hierarchy goes with it. */
			idr_destroy(&root->ino_idr);
			kfree(root);
		}
		kn = parent;
	}
}
EXPORT_SYMBOL_GPL(kernfs_put);

extern "C" struct kernfs_node *kernfs_get_active(struct kernfs_node *kn)
{
	if (!kn)
		return nullptr;
	int v = atomic_read(&kn->active);
	do {
		if (v < 0)
			return nullptr;
	} while (!atomic_try_cmpxchg_relaxed(&kn->active, &v, v + 1));
	return kn;
}

extern "C" void kernfs_put_active(struct kernfs_node *kn)
{
	if (!kn)
		return;
	if (atomic_dec_return(&kn->active) == KERNFS_DRAIN_BIAS)
		wake_up_all(&kernfs_root(kn)->deactivate_waitq);
}

extern "C" void kernfs_break_active_protection(struct kernfs_node *kn)
{
	/* The caller keeps a plain reference; removal may now finish. */
	kernfs_put_active(kn);
}

extern "C" void kernfs_unbreak_active_protection(struct kernfs_node *kn)
{
	/* Unconditionally: the caller's final kernfs_put_active balances it. */
	atomic_inc(&kn->active);
}

bool kernfs_active(struct kernfs_node *kn)
{
	return atomic_read(&kn->active) >= 0;
}

extern "C" struct kernfs_node *kernfs_get_parent(struct kernfs_node *kn)
{
	nv::guard<spinlock_t, nv::irqsave> g(&kernfs_rename_lock);
	struct kernfs_node *parent = kn->parent;
	kernfs_get(parent);
	return parent;
}

/* The record of attributes set on a node, made on first use; NULL without memory. */
struct kernfs_iattrs *kernfs_iattrs(struct kernfs_node *kn)
{
	nv::guard<struct mutex> g(&kernfs_iattr_mutex);
	if (kn->iattr)
		return kn->iattr;
	struct kernfs_iattrs *attrs = (struct kernfs_iattrs *)kzalloc(sizeof(*attrs), GFP_KERNEL);
	if (!attrs)
		return nullptr;
	simple_xattrs_init(&attrs->xattrs);
	struct iattr *iattrs = &attrs->ia_iattr;
	iattrs->ia_mode = kn->mode;
	iattrs->ia_uid = GLOBAL_ROOT_UID;
	iattrs->ia_gid = GLOBAL_ROOT_GID;
	ktime_get_real_ts64(&iattrs->ia_atime);
	iattrs->ia_mtime = iattrs->ia_atime;
	iattrs->ia_ctime = iattrs->ia_atime;
	kn->iattr = attrs;
	return attrs;
}

int __kernfs_setattr(struct kernfs_node *kn, const struct iattr *iattr)
{
	struct kernfs_iattrs *attrs = kernfs_iattrs(kn);
	if (!attrs)
		return -ENOMEM;
	struct iattr *iattrs = &attrs->ia_iattr;
	unsigned int ia_valid = iattr->ia_valid;
	if (ia_valid & IAV_UID)
		iattrs->ia_uid = iattr->ia_uid;
	if (ia_valid & IAV_GID)
		iattrs->ia_gid = iattr->ia_gid;
	if (ia_valid & IAV_ATIME)
		iattrs->ia_atime = iattr->ia_atime;
	if (ia_valid & IAV_MTIME)
		iattrs->ia_mtime = iattr->ia_mtime;
	if (ia_valid & IAV_CTIME)
		iattrs->ia_ctime = iattr->ia_ctime;
	if (ia_valid & IAV_MODE) {
		umode_t mode = iattr->ia_mode;
		iattrs->ia_mode = kn->mode = mode;
	}
	return 0;
}

extern "C" int kernfs_setattr(struct kernfs_node *kn, const struct iattr *iattr)
{
	nv::guard<struct mutex> g(&kernfs_mutex);
	return __kernfs_setattr(kn, iattr);
}

static struct kernfs_node *__kernfs_new_node(struct kernfs_root *root, const char *name, umode_t mode,
					     kuid_t uid, kgid_t gid, unsigned flags)
{
	const char *dup = kstrdup_const(name, GFP_KERNEL);
	if (!dup)
		return nullptr;
	struct kernfs_node *kn = (struct kernfs_node *)kmem_cache_zalloc(kernfs_node_cache, GFP_KERNEL);
	if (!kn) {
		kfree_const(dup);
		return nullptr;
	}
	int ret;
	u32 gen;
	{
		nv::guard<spinlock_t> g(&kernfs_idr_lock);
		ret = idr_alloc_cyclic(&root->ino_idr, kn, 1, 0, GFP_ATOMIC);
		/* A number below the last one means the allocator wrapped. */
		if (ret >= 0 && ret < (int)root->last_ino)
			root->next_generation++;
		gen = root->next_generation;
		root->last_ino = ret;
	}
	if (ret < 0) {
		kmem_cache_free(kernfs_node_cache, kn);
		kfree_const(dup);
		return nullptr;
	}
	kn->id.ino = ret;
	kn->id.generation = gen;
	/* A lookup by number trusts ino once it holds a reference. */
	smp_mb();
	atomic_set(&kn->count, 1);
	atomic_set(&kn->active, KERNFS_DRAIN_BIAS);
	RB_CLEAR_NODE(&kn->rb);
	kn->name = dup;
	kn->mode = mode;
	kn->flags = flags;
	if (!uid_eq(uid, GLOBAL_ROOT_UID) || !gid_eq(gid, GLOBAL_ROOT_GID)) {
		struct iattr iattr = {
			.ia_valid = IAV_UID | IAV_GID,
			.ia_uid = uid,
			.ia_gid = gid,
		};
		int err;
		{
			nv::guard<struct mutex> g(&kernfs_mutex);
			err = __kernfs_setattr(kn, &iattr);
		}
		if (err) {
			{
				nv::guard<spinlock_t> g(&kernfs_idr_lock);
				idr_remove(&root->ino_idr, kn->id.ino);
			}
			kfree(kn->iattr);
			kmem_cache_free(kernfs_node_cache, kn);
			kfree_const(dup);
			return nullptr;
		}
	}
	return kn;
}

extern "C" struct kernfs_node *kernfs_new_node(struct kernfs_node *parent, const char *name, umode_t mode,
					       kuid_t uid, kgid_t gid, unsigned flags)
{
	struct kernfs_node *kn = __kernfs_new_node(kernfs_root(parent), name, mode, uid, gid, flags);
	if (kn) {
		kernfs_get(parent);
		kn->parent = parent;
	}
	return kn;
}

static struct kernfs_node *kernfs_next_descendant_post(struct kernfs_node *pos, struct kernfs_node *root)
	__requires(kernfs_mutex);

extern "C" void kernfs_activate(struct kernfs_node *kn)
{
	nv::guard<struct mutex> g(&kernfs_mutex);
	struct kernfs_node *pos = nullptr;
	while ((pos = kernfs_next_descendant_post(pos, kn))) {
		if (pos->flags & KERNFS_ACTIVATED)
			continue;
		WARN_ON_ONCE(pos->parent && RB_EMPTY_NODE(&pos->rb));
		WARN_ON_ONCE(atomic_read(&pos->active) != KERNFS_DRAIN_BIAS);
		atomic_sub(KERNFS_DRAIN_BIAS, &pos->active);
		pos->flags |= KERNFS_ACTIVATED;
	}
}
EXPORT_SYMBOL_GPL(kernfs_activate);

extern "C" int kernfs_add_one(struct kernfs_node *kn)
{
	struct kernfs_node *parent = kn->parent;
	{
		nv::guard<struct mutex> g(&kernfs_mutex);
		if (WARN(kernfs_ns_enabled(parent) != !!kn->ns, "kernfs: ns %s in '%s' for '%s'\n",
			 kernfs_ns_enabled(parent) ? "required" : "invalid", parent->name, kn->name))
			return -EINVAL;
		if (kernfs_type(parent) != KERNFS_DIR)
			return -EINVAL;
		if (parent->flags & KERNFS_EMPTY_DIR)
			return -ENOENT;
		if ((parent->flags & KERNFS_ACTIVATED) && atomic_read(&parent->active) < 0)
			return -ENOENT;
		kn->hash = kernfs_name_hash(kn->name, kn->ns);
		int ret = kernfs_link_sibling(kn);
		if (ret)
			return ret;
		kernfs_touch_parent(parent);
	}
	if (!(kernfs_root(kn)->flags & KERNFS_ROOT_CREATE_DEACTIVATED))
		kernfs_activate(kn);
	return 0;
}

struct kernfs_node *kernfs_find_ns(struct kernfs_node *parent, const char *name, const void *ns)
{
	struct rb_node *node = parent->dir.children.rb_node;
	bool has_ns = kernfs_ns_enabled(parent);

	if (has_ns != !!ns) {
		WARN(1, "kernfs: ns %s in '%s' for '%s'\n", has_ns ? "required" : "invalid", parent->name, name);
		return nullptr;
	}
	unsigned int hash = kernfs_name_hash(name, ns);
	while (node) {
		struct kernfs_node *kn = rb_to_kn(node);
		int result = kernfs_name_compare(hash, name, ns, kn);
		if (result < 0)
			node = node->rb_left;
		else if (result > 0)
			node = node->rb_right;
		else
			return kn;
	}
	return nullptr;
}

extern "C" struct kernfs_node *kernfs_find_and_get_ns(struct kernfs_node *parent, const char *name,
						      const void *ns)
{
	nv::guard<struct mutex> g(&kernfs_mutex);
	struct kernfs_node *kn = kernfs_find_ns(parent, name, ns);
	kernfs_get(kn);
	return kn;
}
EXPORT_SYMBOL_GPL(kernfs_find_and_get_ns);

extern "C" struct kernfs_node *kernfs_walk_and_get_ns(struct kernfs_node *parent, const char *path,
						      const void *ns)
{
	nv::guard<struct mutex> g(&kernfs_mutex);
	nv::guard<spinlock_t, nv::irqsave> b(&kernfs_pr_cont_lock);
	if (strscpy(kernfs_pr_cont_buf, path, sizeof(kernfs_pr_cont_buf)) < 0)
		return nullptr;
	char *p = kernfs_pr_cont_buf, *name;
	while ((name = strsep(&p, "/")) && parent) {
		if (!*name)
			continue;
		parent = kernfs_find_ns(parent, name, ns);
	}
	kernfs_get(parent);
	return parent;
}

extern "C" struct kernfs_node *kernfs_find_and_get_node_by_ino(struct kernfs_root *root, unsigned int ino)
{
	struct kernfs_node *kn;
	{
		nv::guard<spinlock_t> g(&kernfs_idr_lock);
		kn = (struct kernfs_node *)idr_find(&root->ino_idr, ino);
		/* A node being freed (count 0) is not revived. */
		if (!kn || !atomic_inc_not_zero(&kn->count))
			return nullptr;
	}
	/* The memory may belong to another node by now: check its identity. */
	if (kn->id.ino != ino) {
		kernfs_put(kn);
		return nullptr;
	}
	return kn;
}

extern "C" struct kernfs_node *kernfs_get_node_by_id(struct kernfs_root *root, u64 id)
{
	union kernfs_node_id want = {.id = id};
	struct kernfs_node *kn = kernfs_find_and_get_node_by_ino(root, want.ino);
	if (kn && kn->id.generation != want.generation) {
		kernfs_put(kn);
		return nullptr;
	}
	return kn;
}

extern "C" struct kernfs_root *kernfs_create_root(struct kernfs_syscall_ops *scops, unsigned int flags,
						  void *priv)
{
	struct kernfs_root *root = (struct kernfs_root *)kzalloc(sizeof(*root), GFP_KERNEL);
	if (!root)
		return (struct kernfs_root *)ERR_PTR(-ENOMEM);
	idr_init(&root->ino_idr);
	INIT_LIST_HEAD(&root->supers);
	root->next_generation = 1;
	init_waitqueue_head(&root->deactivate_waitq);
	struct kernfs_node *kn = __kernfs_new_node(root, "", S_IFDIR | 0555, GLOBAL_ROOT_UID, GLOBAL_ROOT_GID,
						   KERNFS_DIR);
	if (!kn) {
		idr_destroy(&root->ino_idr);
		kfree(root);
		return (struct kernfs_root *)ERR_PTR(-ENOMEM);
	}
	kn->priv = priv;
	kn->dir.root = root;
	root->syscall_ops = scops;
	root->flags = flags;
	root->kn = kn;
	if (!(flags & KERNFS_ROOT_CREATE_DEACTIVATED))
		kernfs_activate(kn);
	return root;
}
EXPORT_SYMBOL_GPL(kernfs_create_root);

extern "C" void kernfs_destroy_root(struct kernfs_root *root)
{
	kernfs_remove(root->kn);
}
EXPORT_SYMBOL_GPL(kernfs_destroy_root);

extern "C" struct kernfs_node *kernfs_create_dir_ns(struct kernfs_node *parent, const char *name, umode_t mode,
						    kuid_t uid, kgid_t gid, void *priv, const void *ns)
{
	struct kernfs_node *kn = kernfs_new_node(parent, name, mode | S_IFDIR, uid, gid, KERNFS_DIR);
	if (!kn)
		return (struct kernfs_node *)ERR_PTR(-ENOMEM);
	kn->dir.root = kernfs_root(parent);
	kn->ns = ns;
	kn->priv = priv;
	int rc = kernfs_add_one(kn);
	if (!rc)
		return kn;
	kernfs_put(kn);
	return (struct kernfs_node *)ERR_PTR(rc);
}
EXPORT_SYMBOL_GPL(kernfs_create_dir_ns);

extern "C" struct kernfs_node *kernfs_create_empty_dir(struct kernfs_node *parent, const char *name)
{
	struct kernfs_node *kn = kernfs_new_node(parent, name, S_IFDIR | 0555, GLOBAL_ROOT_UID,
						 GLOBAL_ROOT_GID, KERNFS_DIR);
	if (!kn)
		return (struct kernfs_node *)ERR_PTR(-ENOMEM);
	kn->flags |= KERNFS_EMPTY_DIR;
	kn->dir.root = kernfs_root(parent);
	int rc = kernfs_add_one(kn);
	if (!rc)
		return kn;
	kernfs_put(kn);
	return (struct kernfs_node *)ERR_PTR(rc);
}

/* A link holds a reference on its target; its text is made on reading. */
extern "C" struct kernfs_node *kernfs_create_link(struct kernfs_node *parent, const char *name,
						  struct kernfs_node *target)
{
	kuid_t uid = GLOBAL_ROOT_UID;
	kgid_t gid = GLOBAL_ROOT_GID;
	if (target->iattr) {
		uid = target->iattr->ia_iattr.ia_uid;
		gid = target->iattr->ia_iattr.ia_gid;
	}
	struct kernfs_node *kn = kernfs_new_node(parent, name, S_IFLNK | 0777, uid, gid, KERNFS_LINK);
	if (!kn)
		return (struct kernfs_node *)ERR_PTR(-ENOMEM);
	/* A link in a namespace-separated directory takes its target's tag. */
	if (kernfs_ns_enabled(parent))
		kn->ns = target->ns;
	kn->symlink.target_kn = target;
	kernfs_get(target);
	int error = kernfs_add_one(kn);
	if (!error)
		return kn;
	kernfs_put(kn);
	return (struct kernfs_node *)ERR_PTR(error);
}
EXPORT_SYMBOL_GPL(kernfs_create_link);

/* Post-order: the leftmost descendant first, each directory after its children. */
static struct kernfs_node *kernfs_leftmost_descendant(struct kernfs_node *pos)
{
	for (;;) {
		if (kernfs_type(pos) != KERNFS_DIR)
			return pos;
		struct rb_node *rbn = rb_first(&pos->dir.children);
		if (!rbn)
			return pos;
		pos = rb_to_kn(rbn);
	}
}

static struct kernfs_node *kernfs_next_descendant_post(struct kernfs_node *pos, struct kernfs_node *root)
{
	if (!pos)
		return kernfs_leftmost_descendant(root);
	if (pos == root)
		return nullptr;
	struct rb_node *rbn = rb_next(&pos->rb);
	if (rbn)
		return kernfs_leftmost_descendant(rb_to_kn(rbn));
	return pos->parent;
}

/* Waits until no active reference is left, then finishes the node's open files. */
static void kernfs_drain(struct kernfs_node *kn) __requires(kernfs_mutex)
{
	struct kernfs_root *root = kernfs_root(kn);
	WARN_ON_ONCE(kernfs_active(kn));
	mutex_unlock(&kernfs_mutex);
	wait_event(root->deactivate_waitq, atomic_read(&kn->active) == KERNFS_DRAIN_BIAS);
	kernfs_drain_open_files(kn);
	mutex_lock(&kernfs_mutex);
}

static void __kernfs_remove(struct kernfs_node *kn) __requires(kernfs_mutex)
{
	/* An unlinked non-root node has been removed already. */
	if (!kn || (kn->parent && RB_EMPTY_NODE(&kn->rb)))
		return;
	pr_debug("kernfs %s: removing\n", kn->name);

	/* Deactivate the subtree, so no new callback starts on it. */
	for (struct kernfs_node *pos = nullptr; (pos = kernfs_next_descendant_post(pos, kn));)
		if (kernfs_active(pos))
			atomic_add(KERNFS_DRAIN_BIAS, &pos->active);

	/* Children before their parents: drain, unlink, drop the tree's reference. */
	struct kernfs_node *pos;
	do {
		pos = kernfs_leftmost_descendant(kn);
		kernfs_get(pos);
		if (kn->flags & KERNFS_ACTIVATED)
			kernfs_drain(pos);
		else
			WARN_ON_ONCE(atomic_read(&kn->active) != KERNFS_DRAIN_BIAS);
		/* The mutex was dropped: unlinking succeeds for one remover only. */
		if (!pos->parent || kernfs_unlink_sibling(pos)) {
			kernfs_touch_parent(pos->parent);
			kernfs_put(pos);
		}
		kernfs_put(pos);
	} while (pos != kn);
}

extern "C" void kernfs_remove(struct kernfs_node *kn)
{
	nv::guard<struct mutex> g(&kernfs_mutex);
	__kernfs_remove(kn);
}
EXPORT_SYMBOL_GPL(kernfs_remove);

extern "C" bool kernfs_remove_self(struct kernfs_node *kn)
{
	bool ret;
	mutex_lock(&kernfs_mutex);
	kernfs_break_active_protection(kn);
	if (!(kn->flags & KERNFS_SUICIDAL)) {
		kn->flags |= KERNFS_SUICIDAL;
		__kernfs_remove(kn);
		kn->flags |= KERNFS_SUICIDED;
		ret = true;
	} else {
		/* Another self-removal runs: wait until it has finished. */
		wait_queue_head_t *waitq = &kernfs_root(kn)->deactivate_waitq;
		DEFINE_WAIT(wait);
		for (;;) {
			prepare_to_wait(waitq, &wait, TASK_UNINTERRUPTIBLE);
			if ((kn->flags & KERNFS_SUICIDED) && atomic_read(&kn->active) == KERNFS_DRAIN_BIAS)
				break;
			mutex_unlock(&kernfs_mutex);
			schedule();
			mutex_lock(&kernfs_mutex);
		}
		finish_wait(waitq, &wait);
		WARN_ON_ONCE(!RB_EMPTY_NODE(&kn->rb));
		ret = false;
	}
	/* Under the mutex, so a waiter above does not find the node drained too early. */
	kernfs_unbreak_active_protection(kn);
	mutex_unlock(&kernfs_mutex);
	return ret;
}

extern "C" int kernfs_remove_by_name_ns(struct kernfs_node *parent, const char *name, const void *ns)
{
	if (!parent) {
		WARN(1, "kernfs: can not remove '%s', no directory\n", name);
		return -ENOENT;
	}
	nv::guard<struct mutex> g(&kernfs_mutex);
	struct kernfs_node *kn = kernfs_find_ns(parent, name, ns);
	if (!kn)
		return -ENOENT;
	__kernfs_remove(kn);
	return 0;
}
EXPORT_SYMBOL_GPL(kernfs_remove_by_name_ns);

extern "C" int kernfs_rename_ns(struct kernfs_node *kn, struct kernfs_node *new_parent, const char *new_name,
				const void *new_ns)
{
	if (!kn->parent)
		return -EINVAL;
	nv::guard<struct mutex> g(&kernfs_mutex);
	if (!kernfs_active(kn) || !kernfs_active(new_parent) ||
	    (new_parent->flags & KERNFS_EMPTY_DIR))
		return -ENOENT;
	if (kn->parent == new_parent && kn->ns == new_ns && !strcmp(kn->name, new_name))
		return 0;
	if (kernfs_find_ns(new_parent, new_name, new_ns))
		return -EEXIST;

	const char *new_dup = nullptr;
	if (strcmp(kn->name, new_name) != 0) {
		new_dup = kstrdup_const(new_name, GFP_KERNEL);
		if (!new_dup)
			return -ENOMEM;
	}
	kernfs_unlink_sibling(kn);
	kernfs_get(new_parent);
	struct kernfs_node *old_parent = kn->parent;
	const char *old_name = nullptr;
	{
		nv::guard<spinlock_t, nv::irqsave> r(&kernfs_rename_lock);
		kn->parent = new_parent;
		kn->ns = new_ns;
		if (new_dup) {
			old_name = kn->name;
			kn->name = new_dup;
		}
	}
	kn->hash = kernfs_name_hash(kn->name, kn->ns);
	kernfs_link_sibling(kn);
	g.unlock();
	kernfs_put(old_parent);
	kfree_const(old_name);
	return 0;
}

extern "C" int kernfs_name(struct kernfs_node *kn, char *buf, size_t buflen)
{
	nv::guard<spinlock_t, nv::irqsave> g(&kernfs_rename_lock);
	if (!kn)
		return strlcpy(buf, "(null)", buflen);
	return strlcpy(buf, kn->parent ? kn->name : "/", buflen);
}

static size_t kernfs_depth(struct kernfs_node *from, struct kernfs_node *to)
{
	size_t depth = 0;
	while (to->parent && to != from) {
		depth++;
		to = to->parent;
	}
	return depth;
}

static struct kernfs_node *kernfs_common_ancestor(struct kernfs_node *a, struct kernfs_node *b)
{
	if (a == b)
		return a;
	struct kernfs_root *ra = kernfs_root(a), *rb = kernfs_root(b);
	if (ra != rb)
		return nullptr;
	size_t da = kernfs_depth(ra->kn, a);
	size_t db = kernfs_depth(rb->kn, b);
	while (da > db) {
		a = a->parent;
		da--;
	}
	while (db > da) {
		b = b->parent;
		db--;
	}
	while (a != b && a && b) {
		a = a->parent;
		b = b->parent;
	}
	return a == b ? a : nullptr;
}

/* Appends with strlcpy semantics; the result counts the whole text. */
static size_t kernfs_path_append(char *buf, size_t buflen, size_t len, const char *s)
{
	if (buf && len < buflen)
		strlcpy(buf + len, s, buflen - len);
	return len + strlen(s);
}

static int kernfs_path_from_node_locked(struct kernfs_node *kn_to, struct kernfs_node *kn_from, char *buf,
					size_t buflen)
{
	if (!kn_to)
		return strlcpy(buf, "(null)", buflen);
	if (!kn_from)
		kn_from = kernfs_root(kn_to)->kn;
	if (kn_from == kn_to)
		return strlcpy(buf, "/", buflen);
	if (!buf || !buflen)
		return -EINVAL;
	struct kernfs_node *common = kernfs_common_ancestor(kn_from, kn_to);
	if (WARN_ON(!common))
		return -EINVAL;

	size_t depth_to = kernfs_depth(common, kn_to);
	size_t depth_from = kernfs_depth(common, kn_from);
	buf[0] = '\0';
	size_t len = 0;
	for (size_t i = 0; i < depth_from; i++)
		len = kernfs_path_append(buf, buflen, len, "/..");
	/* The names from just below the common ancestor down to kn_to. */
	for (size_t i = depth_to; i > 0; i--) {
		struct kernfs_node *kn = kn_to;
		for (size_t j = 1; j < i; j++)
			kn = kn->parent;
		len = kernfs_path_append(buf, buflen, len, "/");
		len = kernfs_path_append(buf, buflen, len, kn->name);
	}
	return (int)len;
}

extern "C" int kernfs_path_from_node(struct kernfs_node *to, struct kernfs_node *from, char *buf, size_t buflen)
{
	nv::guard<spinlock_t, nv::irqsave> g(&kernfs_rename_lock);
	return kernfs_path_from_node_locked(to, from, buf, buflen);
}
EXPORT_SYMBOL_GPL(kernfs_path_from_node);

extern "C" void pr_cont_kernfs_name(struct kernfs_node *kn)
{
	nv::guard<spinlock_t, nv::irqsave> g(&kernfs_pr_cont_lock);
	kernfs_name(kn, kernfs_pr_cont_buf, sizeof(kernfs_pr_cont_buf));
	pr_cont("%s", kernfs_pr_cont_buf);
}

extern "C" void pr_cont_kernfs_path(struct kernfs_node *kn)
{
	nv::guard<spinlock_t, nv::irqsave> g(&kernfs_pr_cont_lock);
	int sz = kernfs_path_from_node(kn, nullptr, kernfs_pr_cont_buf, sizeof(kernfs_pr_cont_buf));
	if (sz < 0)
		pr_cont("(error)");
	else if (sz >= (int)sizeof(kernfs_pr_cont_buf))
		pr_cont("(name too long)");
	else
		pr_cont("%s", kernfs_pr_cont_buf);
}

extern "C" void __init kernfs_init(void)
{
	/* Freed nodes are reused only as nodes: a lookup by number rechecks the identity. */
	kernfs_node_cache = kmem_cache_create("kernfs_node_cache", sizeof(struct kernfs_node), 0,
					      SLAB_PANIC | SLAB_DESTROY_BY_RCU, nullptr);
}
