// Declarations of the kernel containers under test, written out here
// because the tests cannot include the kernel's own headers. The layouts
// are the kernel's (kglue.cpp pins them with static_assert).
#ifndef NORVA_LIB_CONTAINERS_H
#define NORVA_LIB_CONTAINERS_H

#include <cstddef>
#include <cstdint>

typedef uint16_t u16;
typedef uint32_t u32;
typedef int64_t s64 __attribute__((aligned(8)));
typedef uint64_t u64 __attribute__((aligned(8)));

#define LIST_POISON1 ((list_head *)0x100)
#define LIST_POISON2 ((list_head *)0x200)

struct list_head {
	list_head *next, *prev;
};
struct hlist_node {
	hlist_node *next, **pprev;
};
struct hlist_head {
	hlist_node *first;
};
struct llist_node {
	llist_node *next;
};
struct llist_head {
	llist_node *first;
};
struct atomic_t {
	int counter;
};
struct atomic64_t {
	s64 counter;
};
struct refcount_t {
	atomic_t refs;
};
struct kref {
	refcount_t refcount;
};
struct spinlock_t {
	u32 slock; // owner ticket in the low half, next ticket in the high half
};
struct lockref {
	union {
		u64 lock_count;
		struct {
			spinlock_t lock;
			int count;
		};
	};
};
struct rb_node {
	unsigned long __rb_parent_color;
	rb_node *rb_right, *rb_left;
};
struct rb_root {
	struct rb_node *rb_node;
};
struct rb_root_cached {
	struct rb_root rb_root;
	rb_node *rb_leftmost;
};
struct aug_node {
	rb_node rb;
	u32 key, val, subtree_max;
};
struct timerqueue_node {
	rb_node node;
	s64 expires;
};
struct timerqueue_head {
	rb_root_cached rb_root;
};
struct plist_node {
	int prio;
	list_head prio_list, node_list;
};
struct plist_head {
	list_head node_list;
};
struct klist_node;
struct klist {
	spinlock_t k_lock;
	list_head k_list;
	void (*get)(klist_node *);
	void (*put)(klist_node *);
};
struct klist_node {
	void *n_klist;
	list_head n_node;
	kref n_ref;
};
struct klist_iter {
	klist *i_klist;
	klist_node *i_cur;
};
struct cpumask {
	unsigned long bits[1];
};
struct nodemask_t {
	unsigned long bits[1];
};
struct mutex;

extern "C" {
// Lists
bool __list_add_valid(list_head *n, list_head *prev, list_head *next);
bool __list_del_entry_valid(list_head *entry);
void t_list_add(list_head *n, list_head *head);
void t_list_add_tail(list_head *n, list_head *head);
void t_list_del(list_head *e);
void t_list_del_init(list_head *e);
void t_list_move_tail(list_head *e, list_head *head);
void t_list_splice_init(list_head *list, list_head *head);
void t_list_cut_position(list_head *list, list_head *head, list_head *entry);
void t_hlist_add_head(hlist_node *n, hlist_head *h);
void t_hlist_add_before(hlist_node *n, hlist_node *next);
void t_hlist_add_behind(hlist_node *n, hlist_node *prev);
void t_hlist_del(hlist_node *n);
void t_hlist_del_init(hlist_node *n);
void list_sort(void *priv, list_head *head, int (*cmp)(void *, list_head *, list_head *));
bool llist_add_batch(llist_node *first, llist_node *last, llist_head *head);
llist_node *llist_del_first(llist_head *head);
llist_node *llist_reverse_order(llist_node *head);
bool t_llist_add(llist_node *n, llist_head *h);
llist_node *t_llist_del_all(llist_head *h);

// klists
void klist_init(klist *k, void (*get)(klist_node *), void (*put)(klist_node *));
void klist_add_tail(klist_node *n, klist *k);
void klist_add_head(klist_node *n, klist *k);
void klist_add_behind(klist_node *n, klist_node *pos);
void klist_add_before(klist_node *n, klist_node *pos);
void klist_del(klist_node *n);
void klist_remove(klist_node *n);
int klist_node_attached(klist_node *n);
void klist_iter_init(klist *k, klist_iter *i);
void klist_iter_init_node(klist *k, klist_iter *i, klist_node *n);
void klist_iter_exit(klist_iter *i);
klist_node *klist_prev(klist_iter *i);
klist_node *klist_next(klist_iter *i);

// Locks and atomics
void t_spin_lock(spinlock_t *l);
void t_spin_unlock(spinlock_t *l);
int t_spin_trylock(spinlock_t *l);
int t_spin_is_locked(spinlock_t *l);
unsigned long t_spin_lock_irqsave(spinlock_t *l);
void t_spin_unlock_irqrestore(spinlock_t *l, unsigned long flags);
int t_irqs_disabled(void);
int t_atomic_fetch_add_unless(atomic_t *v, int a, int u);
int t_atomic_dec_if_positive(atomic_t *v);
int t_atomic_fetch_andnot(int i, atomic_t *v);
int t_atomic_xchg(atomic_t *v, int n);
s64 t_atomic64_add_return(s64 i, atomic64_t *v);
u64 t_cmpxchg64(u64 *p, u64 o, u64 n);
u16 t_cmpxchg16(u16 *p, u16 o, u16 n);

// Reference counts and lockrefs
bool refcount_add_not_zero_checked(unsigned int i, refcount_t *r);
void refcount_add_checked(unsigned int i, refcount_t *r);
bool refcount_inc_not_zero_checked(refcount_t *r);
void refcount_inc_checked(refcount_t *r);
bool refcount_sub_and_test_checked(unsigned int i, refcount_t *r);
bool refcount_dec_and_test_checked(refcount_t *r);
void refcount_dec_checked(refcount_t *r);
bool refcount_dec_if_one(refcount_t *r);
bool refcount_dec_not_one(refcount_t *r);
bool refcount_dec_and_mutex_lock(refcount_t *r, mutex *lock);
bool refcount_dec_and_lock(refcount_t *r, spinlock_t *lock);
bool refcount_dec_and_lock_irqsave(refcount_t *r, spinlock_t *lock, unsigned long *flags);
int _atomic_dec_and_lock(atomic_t *atomic, spinlock_t *lock);
int _atomic_dec_and_lock_irqsave(atomic_t *atomic, spinlock_t *lock, unsigned long *flags);
void t_kref_init(kref *k);
void lockref_get(lockref *l);
int lockref_get_not_zero(lockref *l);
int lockref_put_not_zero(lockref *l);
int lockref_get_or_lock(lockref *l);
int lockref_put_return(lockref *l);
int lockref_put_or_lock(lockref *l);
void lockref_mark_dead(lockref *l);
int lockref_get_not_dead(lockref *l);

// Bit operations, bitmaps and CPU masks
void t_set_bit(unsigned int nr, unsigned long *p);
void t_clear_bit(unsigned int nr, unsigned long *p);
void t_change_bit(unsigned int nr, unsigned long *p);
int t_test_and_set_bit(unsigned int nr, unsigned long *p);
int t_test_and_clear_bit(unsigned int nr, unsigned long *p);
int t_test_and_change_bit(unsigned int nr, unsigned long *p);
int t___test_and_set_bit(unsigned int nr, unsigned long *p);
int t_test_bit(unsigned int nr, const unsigned long *p);
int t_fls(unsigned int x);
int t_ffs(int x);
unsigned long t___ffs(unsigned long x);
unsigned long t___fls(unsigned long x);
int t_fls64(u64 x);
int t_get_count_order(unsigned int x);
int _find_first_zero_bit_le(const unsigned long *p, unsigned int maxbit);
int _find_next_zero_bit_le(const unsigned long *p, int maxbit, int offset);
int _find_first_bit_le(const unsigned long *p, unsigned int maxbit);
int _find_next_bit_le(const unsigned long *p, int maxbit, int offset);
unsigned long find_next_and_bit(const unsigned long *a, const unsigned long *b, unsigned long size,
				unsigned long offset);
unsigned long find_last_bit(const unsigned long *addr, unsigned long size);
int __ctzsi2(int val);
int __ctzdi2(long val);
int __clzsi2(int val);
int __clzdi2(long val);

int __bitmap_equal(const unsigned long *a, const unsigned long *b, unsigned int nbits);
void __bitmap_complement(unsigned long *dst, const unsigned long *src, unsigned int nbits);
void __bitmap_shift_right(unsigned long *dst, const unsigned long *src, unsigned int shift,
			  unsigned int nbits);
void __bitmap_shift_left(unsigned long *dst, const unsigned long *src, unsigned int shift,
			 unsigned int nbits);
int __bitmap_and(unsigned long *dst, const unsigned long *a, const unsigned long *b, unsigned int nbits);
void __bitmap_or(unsigned long *dst, const unsigned long *a, const unsigned long *b, unsigned int nbits);
void __bitmap_xor(unsigned long *dst, const unsigned long *a, const unsigned long *b, unsigned int nbits);
int __bitmap_andnot(unsigned long *dst, const unsigned long *a, const unsigned long *b,
		    unsigned int nbits);
int __bitmap_intersects(const unsigned long *a, const unsigned long *b, unsigned int nbits);
int __bitmap_subset(const unsigned long *a, const unsigned long *b, unsigned int nbits);
int __bitmap_weight(const unsigned long *bitmap, unsigned int nbits);
void __bitmap_set(unsigned long *map, unsigned int start, int len);
void __bitmap_clear(unsigned long *map, unsigned int start, int len);
unsigned long bitmap_find_next_zero_area_off(unsigned long *map, unsigned long size,
					     unsigned long start, unsigned int nr,
					     unsigned long align_mask, unsigned long align_offset);
int bitmap_find_free_region(unsigned long *bitmap, unsigned int bits, int order);
void bitmap_release_region(unsigned long *bitmap, unsigned int pos, int order);
int bitmap_allocate_region(unsigned long *bitmap, unsigned int pos, int order);
int bitmap_pos_to_ord(const unsigned long *buf, unsigned int pos, unsigned int nbits);
unsigned int bitmap_ord_to_pos(const unsigned long *buf, unsigned int ord, unsigned int nbits);
void bitmap_remap(unsigned long *dst, const unsigned long *src, const unsigned long *old,
		  const unsigned long *new_map, unsigned int nbits);
int bitmap_bitremap(int oldbit, const unsigned long *old, const unsigned long *new_map, int bits);
void bitmap_onto(unsigned long *dst, const unsigned long *orig, const unsigned long *relmap,
		 unsigned int bits);
void bitmap_fold(unsigned long *dst, const unsigned long *orig, unsigned int sz, unsigned int nbits);
unsigned long *bitmap_alloc(unsigned int nbits, unsigned int flags);
unsigned long *bitmap_zalloc(unsigned int nbits, unsigned int flags);
void bitmap_free(const unsigned long *bitmap);
int __bitmap_parse(const char *buf, unsigned int buflen, int is_user, unsigned long *dst, int nbits);
int bitmap_parse_user(const char *ubuf, unsigned int ulen, unsigned long *dst, int nbits);
int bitmap_parselist(const char *buf, unsigned long *maskp, int nmaskbits);
int bitmap_parselist_user(const char *ubuf, unsigned int ulen, unsigned long *dst, int nbits);
int bitmap_print_to_pagebuf(bool list, char *buf, const unsigned long *maskp, int nmaskbits);
unsigned int __sw_hweight8(unsigned int w);
unsigned int __sw_hweight16(unsigned int w);
unsigned int __sw_hweight32(unsigned int w);
unsigned long __sw_hweight64(u64 w);
size_t memweight(const void *ptr, size_t bytes);

extern unsigned int nr_cpu_ids;
extern cpumask __cpu_online_mask;
unsigned int cpumask_next(int n, const cpumask *srcp);
unsigned int cpumask_next_and(int n, const cpumask *a, const cpumask *b);
unsigned int cpumask_any_but(const cpumask *mask, unsigned int cpu);
int cpumask_next_wrap(int n, const cpumask *mask, int start, bool wrap);
unsigned int cpumask_local_spread(unsigned int i, int node);
int __next_node_in(int node, const nodemask_t *srcp);

// Red-black trees, timer queues, priority lists
void rb_insert_color(rb_node *node, rb_root *root);
void rb_erase(rb_node *node, rb_root *root);
void rb_insert_color_cached(rb_node *node, rb_root_cached *root, bool leftmost);
void rb_erase_cached(rb_node *node, rb_root_cached *root);
rb_node *rb_next(const rb_node *node);
rb_node *rb_prev(const rb_node *node);
rb_node *rb_first(const rb_root *root);
rb_node *rb_last(const rb_root *root);
rb_node *rb_first_postorder(const rb_root *root);
rb_node *rb_next_postorder(const rb_node *node);
void rb_replace_node(rb_node *victim, rb_node *n, rb_root *root);
void rb_replace_node_rcu(rb_node *victim, rb_node *n, rb_root *root);
void rb_replace_node_cached(rb_node *victim, rb_node *n, rb_root_cached *root);
void t_aug_insert(rb_root_cached *root, aug_node *node);
void t_aug_erase(rb_root_cached *root, aug_node *node);
void t_rb_insert_u32(rb_root_cached *root, aug_node *node);
void t_rb_clear_node(rb_node *n);

bool timerqueue_add(timerqueue_head *head, timerqueue_node *node);
bool timerqueue_del(timerqueue_head *head, timerqueue_node *node);
timerqueue_node *timerqueue_iterate_next(timerqueue_node *node);
void t_timerqueue_init(timerqueue_node *n);
void t_timerqueue_init_head(timerqueue_head *h);

void plist_add(plist_node *node, plist_head *head);
void plist_del(plist_node *node, plist_head *head);
void plist_requeue(plist_node *node, plist_head *head);
void t_plist_head_init(plist_head *h);
void t_plist_node_init(plist_node *n, int prio);
}

#define container_of(ptr, type, member) \
	reinterpret_cast<type *>(reinterpret_cast<char *>(ptr) - offsetof(type, member))

#endif
