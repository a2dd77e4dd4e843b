// SPDX-License-Identifier: GPL-2.0
/*
 * Per-user accounting records: one user_struct per real user ID, kept in a
 * 128-bucket hash table. A record's count falls to zero and the record
 * leaves the table under uidhash_lock together, so a lookup either finds
 * it with a non-zero count or not at all.
 */
#include <norva/cred.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/ratelimit.h>
#include <norva/slab.h>
#include <norva/spinlock.h>

extern "C" {

#define UIDHASH_BITS 7
#define UIDHASH_SZ (1 << UIDHASH_BITS)
#define UIDHASH_MASK (UIDHASH_SZ - 1)

static DEFINE_SPINLOCK(uidhash_lock);
static struct hlist_head uidhash_table[UIDHASH_SZ] __guarded_by(uidhash_lock);
static struct kmem_cache *uid_cachep;

struct user_struct root_user = {
	.__count = REFCOUNT_INIT(1),
	.processes = ATOMIC_INIT(1),
	.sigpending = ATOMIC_INIT(0),
	.uid = GLOBAL_ROOT_UID,
	.ratelimit = RATELIMIT_STATE_INIT(root_user.ratelimit, 0, 0),
};

static unsigned int __uidhashfn(uid_t uid)
{
	return (uid + (uid >> UIDHASH_BITS)) & UIDHASH_MASK;
}

static struct hlist_head *uidhashentry(kuid_t uid) __must_hold(&uidhash_lock)
{
	return uidhash_table + __uidhashfn(__kuid_val(uid));
}

static struct user_struct *uid_hash_find(kuid_t uid, struct hlist_head *hashent)
	__must_hold(&uidhash_lock)
{
	struct user_struct *user;

	hlist_for_each_entry(user, hashent, uidhash_node) {
		if (uid_eq(user->uid, uid)) {
			refcount_inc(&user->__count);
			return user;
		}
	}
	return nullptr;
}

struct user_struct *find_user(kuid_t uid)
{
	nv::guard<spinlock_t, nv::irqsave> g(&uidhash_lock);

	return uid_hash_find(uid, uidhashentry(uid));
}

static void free_user(struct user_struct *up) __releases(&uidhash_lock)
{
	hlist_del_init(&up->uidhash_node);
	spin_unlock(&uidhash_lock);
	/* The key code drops uid_keyring and session_keyring; none exists before it. */
	kmem_cache_free(uid_cachep, up);
}

void free_uid(struct user_struct *up)
{
	unsigned long flags;

	if (!up)
		return;
	local_irq_save(flags);
	if (refcount_dec_and_lock(&up->__count, &uidhash_lock))
		free_user(up);
	local_irq_restore(flags);
}
EXPORT_SYMBOL(free_uid);

struct user_struct *alloc_uid(kuid_t uid)
{
	struct user_struct *up, *new_user;

	{
		nv::guard<spinlock_t, nv::irq> g(&uidhash_lock);
		up = uid_hash_find(uid, uidhashentry(uid));
	}
	if (up)
		return up;

	new_user = (struct user_struct *)kmem_cache_zalloc(uid_cachep, GFP_KERNEL);
	if (!new_user)
		return nullptr;
	new_user->uid = uid;
	refcount_set(&new_user->__count, 1);
	/* At most 100 messages a second, the suppressed count told when the interval ends. */
	raw_spin_lock_init(&new_user->ratelimit.lock);
	new_user->ratelimit.interval = HZ;
	new_user->ratelimit.burst = 100;
	new_user->ratelimit.flags = RATELIMIT_MSG_ON_RELEASE;

	nv::guard<spinlock_t, nv::irq> g(&uidhash_lock);
	up = uid_hash_find(uid, uidhashentry(uid));
	if (up) {
		/* Another task inserted the same user meanwhile. */
		kmem_cache_free(uid_cachep, new_user);
		return up;
	}
	hlist_add_head(&new_user->uidhash_node, uidhashentry(uid));
	return new_user;
}

static int __init uid_cache_init(void)
{
	uid_cachep = kmem_cache_create("uid_cache", sizeof(struct user_struct), 0,
				       SLAB_HWCACHE_ALIGN | SLAB_PANIC, nullptr);
	nv::guard<spinlock_t, nv::irq> g(&uidhash_lock);
	hlist_add_head(&root_user.uidhash_node, uidhashentry(GLOBAL_ROOT_UID));
	return 0;
}
subsys_initcall(uid_cache_init);

} /* extern "C" */
