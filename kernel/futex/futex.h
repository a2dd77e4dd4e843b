/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The futex code's own header: keys, hash buckets, queue entries and PI
 * states, and the primitives every operation shares.
 *
 * A key names a futex word independently of the address a thread reaches
 * it through: an inode's sequence number and page index for a file page,
 * the address space and page address for a private one. The two low bits
 * of offset (the word is 4-byte aligned) say which.
 */
#ifndef _KERNEL_FUTEX_FUTEX_H
#define _KERNEL_FUTEX_FUTEX_H

#include <norva/atomic.h>
#include <norva/futex.h>
#include <norva/guard.h>
#include <norva/list.h>
#include <norva/plist.h>
#include <norva/rtmutex.h>
#include <norva/spinlock.h>
#include <norva/types.h>

struct mm_struct;
struct task_struct;
struct wake_q_head;
struct hrtimer_sleeper;

#define FUTEX_KEY_INODE 1    /* a file page: the shared view */
#define FUTEX_KEY_MMSHARED 2 /* an anonymous page that pins its address space */

union futex_key {
	struct {
		u64 i_seq;
		unsigned long pgoff;
		unsigned int offset;
	} shared;
	struct {
		union {
			struct mm_struct *mm;
			u64 __widened;
		};
		unsigned long address;
		unsigned int offset;
	} priv;
	struct {
		u64 ptr;
		unsigned long word;
		unsigned int offset;
	} both;
};
static_assert(sizeof(union futex_key) == 16);

#define FUTEX_KEY_INIT (union futex_key){ .both = { .ptr = 0ULL, .word = 0, .offset = 0 } }

/* The operation's flags. */
#define FUTEX_FL_SHARED 1
#define FUTEX_FL_CLOCKRT 2
#define FUTEX_FL_HAS_TIMEOUT 4

struct futex_pi_state {
	struct list_head list; /* in the owner's pi_state_list, under its pi_lock */
	struct rt_mutex pi_mutex;
	struct task_struct *owner;
	atomic_t refcount;
	union futex_key key;
};

/* One sleeping task, on its own stack. */
struct futex_q {
	struct plist_node list;
	struct task_struct *task;
	spinlock_t *lock_ptr; /* the bucket lock; NULL once woken (release store) */
	union futex_key key;
	struct futex_pi_state *pi_state;
	struct rt_mutex_waiter *rt_waiter;
	union futex_key *requeue_pi_key;
	u32 bitset;
};

/*
 * One cache line: the sleepers of every key that hashes here. The chain
 * sits where the list walks' end test, which takes the head for an entry,
 * gives an entry address as aligned as a real one.
 */
struct futex_hash_bucket {
	atomic_t waiters;
	struct plist_head chain __guarded_by(lock);
	spinlock_t lock;
} __aligned(64);
static_assert((__builtin_offsetof(struct futex_hash_bucket, chain.node_list) -
	       __builtin_offsetof(struct futex_q, list.node_list)) % __alignof__(struct futex_q) == 0);

__BEGIN_DECLS
extern struct futex_hash_bucket *futex_queues;
extern unsigned long futex_hashsize;

/* Keys. */
static inline bool match_futex(const union futex_key *a, const union futex_key *b)
{
	return a && b && a->both.word == b->both.word && a->both.ptr == b->both.ptr &&
	       a->both.offset == b->both.offset;
}

u32 futex_hash(const union futex_key *key);
struct futex_hash_bucket *hash_futex(const union futex_key *key);
int get_futex_key(u32 __user *uaddr, int fshared, union futex_key *key, int rw);
void get_futex_key_refs(union futex_key *key);
void drop_futex_key_refs(union futex_key *key);
static inline void put_futex_key(union futex_key *key)
{
	drop_futex_key_refs(key);
}

/* Queueing. */
void futex_q_init(struct futex_q *q);
struct futex_q *futex_top_waiter(struct futex_hash_bucket *hb, union futex_key *key)
	__requires(hb->lock);
void hb_waiters_inc(struct futex_hash_bucket *hb);
void hb_waiters_dec(struct futex_hash_bucket *hb);
int hb_waiters_pending(struct futex_hash_bucket *hb);
struct futex_hash_bucket *queue_lock(struct futex_q *q);
void queue_unlock(struct futex_hash_bucket *hb);
void __queue_me(struct futex_q *q, struct futex_hash_bucket *hb) __requires(hb->lock);
void queue_me(struct futex_q *q, struct futex_hash_bucket *hb);
int unqueue_me(struct futex_q *q);
void __unqueue_futex(struct futex_q *q);
void mark_wake_futex(struct wake_q_head *wake_q, struct futex_q *q);
void double_lock_hb(struct futex_hash_bucket *hb1, struct futex_hash_bucket *hb2)
	__acquire_cap(hb1->lock, hb2->lock);
void double_unlock_hb(struct futex_hash_bucket *hb1, struct futex_hash_bucket *hb2)
	__release_cap(hb1->lock, hb2->lock);

/* The user word. */
int get_futex_value_locked(u32 *dest, u32 __user *from);
int cmpxchg_futex_value_locked(u32 *curval, u32 __user *uaddr, u32 uval, u32 newval);
int get_futex_value(u32 *dest, u32 __user *from);
int fault_in_user_writeable(u32 __user *uaddr);

/* An on-stack sleeper timer for an absolute timeout (NULL time: none). */
struct hrtimer_sleeper *futex_setup_timer(s64 *time, struct hrtimer_sleeper *timeout,
					  int flags, u64 range_ns);

/* Wait, wake and requeue. */
int futex_wait(u32 __user *uaddr, unsigned int flags, u32 val, s64 *abs_time, u32 bitset);
int futex_wait_setup(u32 __user *uaddr, u32 val, unsigned int flags, struct futex_q *q,
		     struct futex_hash_bucket **hb);
void futex_wait_queue_me(struct futex_hash_bucket *hb, struct futex_q *q,
			 struct hrtimer_sleeper *timeout);
int futex_wake(u32 __user *uaddr, unsigned int flags, int nr_wake, u32 bitset);
int futex_wake_op(u32 __user *uaddr1, unsigned int flags, u32 __user *uaddr2, int nr_wake,
		  int nr_wake2, u32 op);
int futex_atomic_op_inuser(u32 encoded_op, u32 __user *uaddr);
int futex_requeue(u32 __user *uaddr1, unsigned int flags, u32 __user *uaddr2, int nr_wake,
		  int nr_requeue, u32 *cmpval, int requeue_pi);
void requeue_futex(struct futex_q *q, struct futex_hash_bucket *hb1,
		   struct futex_hash_bucket *hb2, union futex_key *key2);

/* Priority inheritance. */
int refill_pi_state_cache(void);
void get_pi_state(struct futex_pi_state *pi_state);
void put_pi_state(struct futex_pi_state *pi_state);
int futex_lock_pi_atomic(u32 __user *uaddr, struct futex_hash_bucket *hb, union futex_key *key,
			 struct futex_pi_state **ps, struct task_struct *task,
			 struct task_struct **exiting, int set_waiters) __requires(hb->lock);
int lookup_pi_state(u32 __user *uaddr, u32 uval, struct futex_hash_bucket *hb,
		    union futex_key *key, struct futex_pi_state **ps,
		    struct task_struct **exiting) __requires(hb->lock);
void wait_for_owner_exiting(int ret, struct task_struct *exiting);
int fixup_owner(u32 __user *uaddr, struct futex_q *q, int locked);
int fixup_pi_state_owner(u32 __user *uaddr, struct futex_q *q, struct task_struct *argowner);
void unqueue_me_pi(struct futex_q *q);
int futex_lock_pi(u32 __user *uaddr, unsigned int flags, s64 *time, int trylock);
int futex_unlock_pi(u32 __user *uaddr, unsigned int flags);
int futex_wait_requeue_pi(u32 __user *uaddr, unsigned int flags, u32 val, s64 *abs_time,
			  u32 bitset, u32 __user *uaddr2);
void pi_state_update_owner(struct futex_pi_state *pi_state, struct task_struct *new_owner);
__END_DECLS

#endif
