// Kernel-side half of the container tests: the inline operations are
// compiled with the kernel's headers here and handed to the tests as calls.
// The layouts the tests mirror are pinned so a drift fails the build.
#include <norva/bitmap.h>
#include <norva/bitops.h>
#include <norva/irqflags.h>
#include <norva/klist.h>
#include <norva/list.h>
#include <norva/llist.h>
#include <norva/lockref.h>
#include <norva/plist.h>
#include <norva/rbtree_augmented.h>
#include <norva/spinlock.h>
#include <norva/timerqueue.h>

static_assert(sizeof(struct rb_node) == 12 && offsetof(struct rb_node, rb_left) == 8);
static_assert(sizeof(struct timerqueue_node) == 24 && offsetof(struct timerqueue_node, expires) == 16);
static_assert(sizeof(struct plist_node) == 20 && offsetof(struct plist_node, node_list) == 12);
static_assert(sizeof(struct klist) == 20 && sizeof(struct klist_node) == 16);
static_assert(sizeof(struct lockref) == 8 && offsetof(struct lockref, count) == 4);

extern "C" {

void t_list_add(struct list_head *n, struct list_head *head) { list_add(n, head); }
void t_list_add_tail(struct list_head *n, struct list_head *head) { list_add_tail(n, head); }
void t_list_del(struct list_head *e) { list_del(e); }
void t_list_del_init(struct list_head *e) { list_del_init(e); }
void t_list_move_tail(struct list_head *e, struct list_head *head) { list_move_tail(e, head); }
void t_list_splice_init(struct list_head *list, struct list_head *head) { list_splice_init(list, head); }
void t_list_cut_position(struct list_head *list, struct list_head *head, struct list_head *entry)
{
	list_cut_position(list, head, entry);
}

void t_hlist_add_head(struct hlist_node *n, struct hlist_head *h) { hlist_add_head(n, h); }
void t_hlist_add_before(struct hlist_node *n, struct hlist_node *next) { hlist_add_before(n, next); }
void t_hlist_add_behind(struct hlist_node *n, struct hlist_node *prev) { hlist_add_behind(n, prev); }
void t_hlist_del(struct hlist_node *n) { hlist_del(n); }
void t_hlist_del_init(struct hlist_node *n) { hlist_del_init(n); }

bool t_llist_add(struct llist_node *n, struct llist_head *h) { return llist_add(n, h); }
struct llist_node *t_llist_del_all(struct llist_head *h) { return llist_del_all(h); }

void t_spin_lock(spinlock_t *l) __no_thread_safety_analysis { spin_lock(l); }
void t_spin_unlock(spinlock_t *l) __no_thread_safety_analysis { spin_unlock(l); }
int t_spin_trylock(spinlock_t *l) __no_thread_safety_analysis { return spin_trylock(l); }
int t_spin_is_locked(spinlock_t *l) { return spin_is_locked(l); }
unsigned long t_spin_lock_irqsave(spinlock_t *l) __no_thread_safety_analysis
{
	unsigned long flags;
	spin_lock_irqsave(l, flags);
	return flags;
}
void t_spin_unlock_irqrestore(spinlock_t *l, unsigned long flags) __no_thread_safety_analysis
{
	spin_unlock_irqrestore(l, flags);
}
int t_irqs_disabled(void) { return irqs_disabled(); }

int t_atomic_fetch_add_unless(atomic_t *v, int a, int u) { return atomic_fetch_add_unless(v, a, u); }
int t_atomic_dec_if_positive(atomic_t *v) { return atomic_dec_if_positive(v); }
int t_atomic_fetch_andnot(int i, atomic_t *v) { return atomic_fetch_andnot(i, v); }
int t_atomic_xchg(atomic_t *v, int n) { return atomic_xchg(v, n); }
s64 t_atomic64_add_return(s64 i, atomic64_t *v) { return atomic64_add_return(i, v); }
u64 t_cmpxchg64(u64 *p, u64 o, u64 n) { return cmpxchg64(p, o, n); }
u16 t_cmpxchg16(u16 *p, u16 o, u16 n) { return cmpxchg(p, o, n); }

void t_set_bit(unsigned int nr, unsigned long *p) { set_bit(nr, p); }
void t_clear_bit(unsigned int nr, unsigned long *p) { clear_bit(nr, p); }
void t_change_bit(unsigned int nr, unsigned long *p) { change_bit(nr, p); }
int t_test_and_set_bit(unsigned int nr, unsigned long *p) { return test_and_set_bit(nr, p); }
int t_test_and_clear_bit(unsigned int nr, unsigned long *p) { return test_and_clear_bit(nr, p); }
int t_test_and_change_bit(unsigned int nr, unsigned long *p) { return test_and_change_bit(nr, p); }
int t___test_and_set_bit(unsigned int nr, unsigned long *p) { return __test_and_set_bit(nr, p); }
int t_test_bit(unsigned int nr, const unsigned long *p) { return test_bit(nr, p); }
int t_fls(unsigned int x) { return fls(x); }
int t_ffs(int x) { return ffs(x); }
unsigned long t___ffs(unsigned long x) { return __ffs(x); }
unsigned long t___fls(unsigned long x) { return __fls(x); }
int t_fls64(u64 x) { return fls64(x); }
int t_get_count_order(unsigned int x) { return get_count_order(x); }

/* An augmented tree: each node keeps the largest val of its subtree. */
struct aug_node {
	struct rb_node rb;
	u32 key;
	u32 val;
	u32 subtree_max;
};
static_assert(sizeof(struct aug_node) == 24);

static inline u32 aug_compute(struct aug_node *n)
{
	u32 m = n->val;
	if (n->rb.rb_left)
		m = max(m, rb_entry(n->rb.rb_left, struct aug_node, rb)->subtree_max);
	if (n->rb.rb_right)
		m = max(m, rb_entry(n->rb.rb_right, struct aug_node, rb)->subtree_max);
	return m;
}

RB_DECLARE_CALLBACKS(static, aug_callbacks, struct aug_node, rb, u32, subtree_max, aug_compute)

/* Inserts by key (equal keys go right); leftmost kept in root. */
void t_aug_insert(struct rb_root_cached *root, struct aug_node *node)
{
	struct rb_node **link = &root->rb_root.rb_node, *parent = NULL;
	bool leftmost = true;

	while (*link) {
		struct aug_node *p = rb_entry(*link, struct aug_node, rb);
		parent = *link;
		/* The new node lies below p: p's subtree maximum may grow. */
		if (p->subtree_max < node->val)
			p->subtree_max = node->val;
		if (node->key < p->key) {
			link = &parent->rb_left;
		} else {
			link = &parent->rb_right;
			leftmost = false;
		}
	}
	node->subtree_max = node->val;
	rb_link_node(&node->rb, parent, link);
	rb_insert_augmented_cached(&node->rb, root, leftmost, &aug_callbacks);
}

void t_aug_erase(struct rb_root_cached *root, struct aug_node *node)
{
	rb_erase_augmented_cached(&node->rb, root, &aug_callbacks);
}

/* A plain insert by key into a plain tree, for the non-augmented paths. */
void t_rb_insert_u32(struct rb_root_cached *root, struct aug_node *node)
{
	struct rb_node **link = &root->rb_root.rb_node, *parent = NULL;
	bool leftmost = true;

	while (*link) {
		struct aug_node *p = rb_entry(*link, struct aug_node, rb);
		parent = *link;
		if (node->key < p->key) {
			link = &parent->rb_left;
		} else {
			link = &parent->rb_right;
			leftmost = false;
		}
	}
	rb_link_node(&node->rb, parent, link);
	rb_insert_color_cached(&node->rb, root, leftmost);
}

void t_rb_clear_node(struct rb_node *n) { RB_CLEAR_NODE(n); }
void t_timerqueue_init(struct timerqueue_node *n) { timerqueue_init(n); }
void t_timerqueue_init_head(struct timerqueue_head *h) { timerqueue_init_head(h); }
void t_plist_head_init(struct plist_head *h) { plist_head_init(h); }
void t_plist_node_init(struct plist_node *n, int prio) { plist_node_init(n, prio); }
void t_kref_init(struct kref *k) { kref_init(k); }
}
