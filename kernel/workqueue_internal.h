/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The workqueue's own records and the calls between its files: pools,
 * workers, pwqs and workqueues; the global locks and tables.
 */
#ifndef _KERNEL_WORKQUEUE_INTERNAL_H
#define _KERNEL_WORKQUEUE_INTERNAL_H

#include <norva/completion.h>
#include <norva/idr.h>
#include <norva/mutex.h>
#include <norva/spinlock.h>
#include <norva/wait.h>
#include <norva/percpu-defs.h>
#include <norva/workqueue.h>

/* The task flag of a task allocating for memory reclaim. */
#ifndef PF_MEMALLOC
#define PF_MEMALLOC 0x00000800
#endif

enum {
	POOL_MANAGER_ACTIVE = 1 << 0,
	POOL_DISASSOCIATED = 1 << 2,

	WORKER_DIE = 1 << 1,
	WORKER_IDLE = 1 << 2,
	WORKER_PREP = 1 << 3,
	WORKER_CPU_INTENSIVE = 1 << 6,
	WORKER_UNBOUND = 1 << 7,
	WORKER_REBOUND = 1 << 8,
	WORKER_NOT_RUNNING = WORKER_PREP | WORKER_CPU_INTENSIVE | WORKER_UNBOUND | WORKER_REBOUND,

	NR_STD_WORKER_POOLS = 2,
	UNBOUND_POOL_HASH_ORDER = 6,
	BUSY_WORKER_HASH_ORDER = 6,

	MAX_IDLE_WORKERS_RATIO = 4,
	IDLE_WORKER_TIMEOUT = 300 * 250, /* jiffies at 250 Hz */
	MAYDAY_INITIAL_TIMEOUT = 2,
	MAYDAY_INTERVAL = 25,
	CREATE_COOLDOWN = 250,

	RESCUER_NICE_LEVEL = -20,
	HIGHPRI_NICE_LEVEL = -20,

	WQ_NAME_LEN_ = WQ_NAME_LEN,
};

struct worker_pool;
struct pool_workqueue;

struct worker {
	union {
		struct list_head entry;  /* idle_list while idle */
		struct hlist_node hentry; /* busy_hash while executing */
	};
	struct work_struct *current_work;
	work_func_t current_func;
	struct pool_workqueue *current_pwq;
	struct list_head scheduled;
	struct task_struct *task;
	struct worker_pool *pool;
	struct list_head node; /* in pool->workers, under wq_pool_attach_mutex */
	unsigned long last_active;
	unsigned int flags;
	int id;
	char desc[WORKER_DESC_LEN];
	struct workqueue_struct *rescue_wq;
};

struct worker_pool {
	spinlock_t lock;
	int cpu;
	int node;
	int id;
	unsigned int flags; /* MANAGER_ACTIVE under lock; DISASSOCIATED under it and wq_pool_attach_mutex */
	unsigned long watchdog_ts;
	struct list_head worklist __guarded_by(lock);
	int nr_workers __guarded_by(lock);
	int nr_idle __guarded_by(lock);
	struct list_head idle_list __guarded_by(lock);
	struct timer_list idle_timer;
	struct timer_list mayday_timer;
	struct hlist_head busy_hash[1 << BUSY_WORKER_HASH_ORDER] __guarded_by(lock);
	struct worker *manager __guarded_by(lock);
	struct list_head workers;
	struct completion *detach_completion;
	struct ida worker_ida;
	struct workqueue_attrs *attrs;
	struct hlist_node hash_node;
	int refcnt;
	atomic_t nr_running __aligned(64);
	struct rcu_head rcu;
} __aligned(64);

struct pool_workqueue {
	struct worker_pool *pool;
	struct workqueue_struct *wq;
	int work_color;
	int flush_color;
	int refcnt;
	int nr_in_flight[WORK_NR_COLORS] __guarded_by(pool->lock);
	int nr_active __guarded_by(pool->lock);
	int max_active __guarded_by(pool->lock);
	struct list_head delayed_works __guarded_by(pool->lock);
	struct list_head pwqs_node;
	struct list_head mayday_node;
	struct work_struct unbound_release_work;
	struct rcu_head rcu;
} __aligned(1 << WORK_STRUCT_FLAG_BITS);

struct wq_flusher {
	struct list_head list;
	int flush_color;
	struct completion done;
};

struct wq_device;

/* A barrier item queued behind an item that is flushed. */
struct wq_barrier {
	struct work_struct work;
	struct completion done;
	struct task_struct *task;
};

struct workqueue_struct {
	struct list_head pwqs;
	struct list_head list;
	struct mutex mutex;
	int work_color;
	int flush_color;
	atomic_t nr_pwqs_to_flush;
	struct wq_flusher *first_flusher;
	struct list_head flusher_queue __guarded_by(mutex);
	struct list_head flusher_overflow __guarded_by(mutex);
	struct list_head maydays;
	struct worker *rescuer;
	int nr_drainers __guarded_by(mutex);
	int saved_max_active;
	struct workqueue_attrs *unbound_attrs;
	struct pool_workqueue *dfl_pwq;
	struct wq_device *wq_dev;
	char name[WQ_NAME_LEN];
	struct rcu_head rcu;
	unsigned int flags __aligned(64);
	struct pool_workqueue __percpu *cpu_pwqs;
	struct pool_workqueue *numa_pwq_tbl[1];
};

__BEGIN_DECLS
/* Globals (workqueue.cpp). */
extern struct mutex wq_pool_mutex;
extern struct mutex wq_pool_attach_mutex;
extern spinlock_t wq_mayday_lock;
extern wait_queue_head_t wq_manager_wait;
extern struct list_head workqueues;
extern struct idr worker_pool_idr;
extern bool wq_online;
extern bool workqueue_freezing;
extern struct cpumask wq_unbound_cpumask;
extern struct hlist_head unbound_pool_hash[1 << UNBOUND_POOL_HASH_ORDER];
extern struct workqueue_attrs *unbound_std_wq_attrs[NR_STD_WORKER_POOLS];
extern struct workqueue_attrs *ordered_wq_attrs[NR_STD_WORKER_POOLS];
extern struct kmem_cache *pwq_cache;
extern bool wq_power_efficient;

#define for_each_cpu_worker_pool(pool, cpu)                                   \
	for ((pool) = &per_cpu(cpu_worker_pools, cpu)[0];                     \
	     (pool) < &per_cpu(cpu_worker_pools, cpu)[NR_STD_WORKER_POOLS]; (pool)++)

/* As for_each_pwq, over the global workqueues list (queues are 64-byte aligned). */
#define for_each_wq(wq)                                                                   \
	for (struct list_head *__wq_node = workqueues.next;                               \
	     __wq_node != &workqueues &&                                                   \
	     ((wq) = list_entry(__wq_node, struct workqueue_struct, list), true);          \
	     __wq_node = __wq_node->next)

/* Never forms a pwq pointer from the list head (pwqs are 256-byte aligned, the head is not). */
#define for_each_pwq(pwq, wq)                                                             \
	for (struct list_head *__pwq_node = (wq)->pwqs.next;                              \
	     __pwq_node != &(wq)->pwqs &&                                                  \
	     ((pwq) = list_entry(__pwq_node, struct pool_workqueue, pwqs_node), true);     \
	     __pwq_node = __pwq_node->next)

DECLARE_PER_CPU(struct worker_pool[NR_STD_WORKER_POOLS], cpu_worker_pools);

/* Data word (workqueue.cpp). */
struct pool_workqueue *get_work_pwq(struct work_struct *work);
struct worker_pool *get_work_pool(struct work_struct *work);
int get_work_pool_id(struct work_struct *work);
void set_work_pool_and_keep_pending(struct work_struct *work, int pool_id);
void set_work_pool_and_clear_pending(struct work_struct *work, int pool_id);
void mark_work_canceling(struct work_struct *work);
void clear_work_data(struct work_struct *work);
bool work_is_canceling(struct work_struct *work);
int work_color_of(unsigned int data);
int work_next_color(int color);

/* Queueing (workqueue.cpp). */
void __queue_work(int cpu, struct workqueue_struct *wq, struct work_struct *work);
void __queue_delayed_work(int cpu, struct workqueue_struct *wq, struct delayed_work *dwork,
			  unsigned long delay);
void insert_work(struct pool_workqueue *pwq, struct work_struct *work, struct list_head *head,
		 unsigned int extra_flags) __requires(pwq->pool->lock);
void move_linked_works(struct work_struct *work, struct list_head *head, struct work_struct **nextp);
void pwq_activate_delayed_work(struct work_struct *work);
void pwq_activate_first_delayed(struct pool_workqueue *pwq) __requires(pwq->pool->lock);
void pwq_dec_nr_in_flight(struct pool_workqueue *pwq, int color) __requires(pwq->pool->lock);
void get_pwq(struct pool_workqueue *pwq);
void put_pwq(struct pool_workqueue *pwq);
void put_pwq_unlocked(struct pool_workqueue *pwq);

/* Workers (workqueue_worker.cpp). */
struct worker *current_wq_worker(void);
struct worker *find_worker_executing_work(struct worker_pool *pool, struct work_struct *work);
bool __need_more_worker(struct worker_pool *pool);
bool need_more_worker(struct worker_pool *pool) __requires(pool->lock);
bool need_to_create_worker(struct worker_pool *pool) __requires(pool->lock);
void wake_up_worker(struct worker_pool *pool) __requires(pool->lock);
struct worker *alloc_worker(int node);
struct worker *create_worker(struct worker_pool *pool);
void destroy_worker(struct worker_pool *pool, struct worker *worker) __requires(pool->lock);
void worker_attach_to_pool(struct worker *worker, struct worker_pool *pool);
void worker_detach_from_pool(struct worker *worker);
void process_scheduled_works(struct worker *worker);
void set_pf_worker(bool val);
int init_worker_pool(struct worker_pool *pool);
void idle_worker_timeout(struct timer_list *t);
void pool_mayday_timeout(struct timer_list *t);

/* Flushing (workqueue_flush.cpp). */
void wq_barrier_func(struct work_struct *work);
bool flush_workqueue_prep_pwqs(struct workqueue_struct *wq, int flush_color, int work_color);
int try_to_grab_pending(struct work_struct *work, bool is_dwork, unsigned long *flags)
	__no_thread_safety_analysis;
void check_flush_dependency(struct workqueue_struct *target_wq, struct work_struct *target_work);

/* Creation (workqueue_create.cpp). */
void pwq_adjust_max_active(struct pool_workqueue *pwq);
int apply_workqueue_attrs_locked(struct workqueue_struct *wq, const struct workqueue_attrs *attrs);
void copy_workqueue_attrs(struct workqueue_attrs *to, const struct workqueue_attrs *from);

/* Rescuers and start-up (workqueue_boot.cpp). */
bool wq_boot_queue_work(struct workqueue_struct *wq, struct work_struct *work);
bool wq_boot_queue_delayed(int cpu, struct workqueue_struct *wq, struct delayed_work *dwork,
			   unsigned long delay);
bool wq_boot_grab(struct work_struct *work);
int init_rescuer(struct workqueue_struct *wq);
int workqueue_sysfs_register(struct workqueue_struct *wq);
void workqueue_sysfs_unregister(struct workqueue_struct *wq);
__END_DECLS

#endif /* _KERNEL_WORKQUEUE_INTERNAL_H */
