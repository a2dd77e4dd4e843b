// SPDX-License-Identifier: GPL-2.0
/*
 * Creating and destroying workqueues, their max_active limits, and the
 * unbound pools: shared by every unbound queue of equal attributes (nice
 * value and CPU mask), found by hash, counted by their pwqs and replaced
 * without stopping queueing when a queue's attributes change.
 */
#include <norva/errno.h>
#include <norva/guard.h>
#include <norva/jhash.h>
#include <norva/kernel.h>
#include <norva/kthread.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/rculist.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/stdarg.h>
#include <norva/string.h>

#include "workqueue_internal.h"

extern "C" {

struct workqueue_attrs *alloc_workqueue_attrs(gfp_t gfp_mask)
{
	struct workqueue_attrs *attrs = (struct workqueue_attrs *)kzalloc(sizeof(*attrs), gfp_mask);

	if (attrs)
		cpumask_copy(&attrs->cpumask, cpu_possible_mask);
	return attrs;
}

void free_workqueue_attrs(struct workqueue_attrs *attrs)
{
	kfree(attrs);
}

void copy_workqueue_attrs(struct workqueue_attrs *to, const struct workqueue_attrs *from)
{
	to->nice = from->nice;
	cpumask_copy(&to->cpumask, &from->cpumask);
	to->no_numa = from->no_numa;
}

/* The one-word and byte hashes of the lookup3 family, for a 4-byte key. */
static u32 jhash_word(u32 a, u32 initval)
{
	u32 iv = initval + JHASH_INITVAL + (1 << 2);

	return __jhash_final(a + iv, iv, iv);
}

static u32 jhash_4bytes(const void *key, u32 initval)
{
	const u8 *k = (const u8 *)key;
	u32 a, b, c;

	a = b = c = JHASH_INITVAL + 4 + initval;
	a += (u32)k[3] << 24 | (u32)k[2] << 16 | (u32)k[1] << 8 | k[0];
	return __jhash_final(a, b, c);
}

static u32 wqattrs_hash(const struct workqueue_attrs *attrs)
{
	u32 hash = jhash_word((u32)attrs->nice, 0);

	return jhash_4bytes(cpumask_bits(&attrs->cpumask), hash);
}

static bool wqattrs_equal(const struct workqueue_attrs *a, const struct workqueue_attrs *b)
{
	return a->nice == b->nice && cpumask_equal(&a->cpumask, &b->cpumask);
}

static unsigned int unbound_hash_bucket(u32 hash)
{
	return (hash * 0x61C88647u) >> (32 - UNBOUND_POOL_HASH_ORDER);
}

static int wq_clamp_max_active(int max_active, unsigned int flags, const char *name)
{
	int lim = (flags & WQ_UNBOUND) ? max_t(int, WQ_MAX_ACTIVE, (int)num_possible_cpus() * WQ_MAX_UNBOUND_PER_CPU)
				       : WQ_MAX_ACTIVE;

	if (max_active < 1 || max_active > lim)
		pr_warn("workqueue: max_active %d requested for %s is out of range, clamping between %d and %d\n",
			max_active, name, 1, lim);
	return clamp_val(max_active, 1, lim);
}

/* pwqs. */

static void pwq_unbound_release_workfn(struct work_struct *work);

static void init_pwq(struct pool_workqueue *pwq, struct workqueue_struct *wq, struct worker_pool *pool)
{
	BUG_ON((unsigned long)pwq & WORK_STRUCT_FLAG_MASK);
	memset(pwq, 0, sizeof(*pwq));
	pwq->pool = pool;
	pwq->wq = wq;
	pwq->flush_color = -1;
	pwq->refcnt = 1;
	INIT_LIST_HEAD(&pwq->delayed_works);
	INIT_LIST_HEAD(&pwq->pwqs_node);
	INIT_LIST_HEAD(&pwq->mayday_node);
	INIT_WORK(&pwq->unbound_release_work, pwq_unbound_release_workfn);
}

void pwq_adjust_max_active(struct pool_workqueue *pwq)
{
	struct workqueue_struct *wq = pwq->wq;
	bool freezable = wq->flags & WQ_FREEZABLE;
	unsigned long flags;

	spin_lock_irqsave(&pwq->pool->lock, flags);
	if (!freezable && pwq->max_active == wq->saved_max_active) {
		spin_unlock_irqrestore(&pwq->pool->lock, flags);
		return;
	}
	if (!freezable || !workqueue_freezing) {
		pwq->max_active = wq->saved_max_active;
		while (!list_empty(&pwq->delayed_works) && pwq->nr_active < pwq->max_active)
			pwq_activate_first_delayed(pwq);
		/* After a thaw or a raised limit: someone must run what was activated. */
		wake_up_worker(pwq->pool);
	} else {
		pwq->max_active = 0;
	}
	spin_unlock_irqrestore(&pwq->pool->lock, flags);
}

static void link_pwq(struct pool_workqueue *pwq)
{
	struct workqueue_struct *wq = pwq->wq;

	if (!list_empty(&pwq->pwqs_node))
		return;
	pwq->work_color = wq->work_color;
	pwq_adjust_max_active(pwq);
	list_add_tail_rcu(&pwq->pwqs_node, wq->pwqs.next);
}

/* Unbound pools, wq_pool_mutex held. */

static void rcu_free_pool(struct rcu_head *rcu)
{
	struct worker_pool *pool = container_of(rcu, struct worker_pool, rcu);

	ida_destroy(&pool->worker_ida);
	free_workqueue_attrs(pool->attrs);
	kfree(pool);
}

static void put_unbound_pool(struct worker_pool *pool)
{
	struct completion detach_completion;
	struct worker *worker;

	init_completion(&detach_completion);

	if (--pool->refcnt)
		return;
	if (WARN_ON(!(pool->cpu < 0)) || WARN_ON(!list_empty(&pool->worklist)))
		return;

	if (pool->id >= 0)
		idr_remove(&worker_pool_idr, (unsigned long)pool->id);
	hlist_del_init(&pool->hash_node);

	/* Take the manager role for good, then the idle workers go. */
	spin_lock_irq(&pool->lock);
	while (pool->flags & POOL_MANAGER_ACTIVE) {
		spin_unlock_irq(&pool->lock);
		wait_event(wq_manager_wait, !(READ_ONCE(pool->flags) & POOL_MANAGER_ACTIVE));
		spin_lock_irq(&pool->lock);
	}
	pool->flags |= POOL_MANAGER_ACTIVE;
	while (!list_empty(&pool->idle_list)) {
		worker = list_first_entry(&pool->idle_list, struct worker, entry);
		destroy_worker(pool, worker);
	}
	WARN_ON(pool->nr_workers || pool->nr_idle);
	spin_unlock_irq(&pool->lock);

	mutex_lock(&wq_pool_attach_mutex);
	if (!list_empty(&pool->workers))
		pool->detach_completion = &detach_completion;
	mutex_unlock(&wq_pool_attach_mutex);
	if (pool->detach_completion)
		wait_for_completion(pool->detach_completion);

	del_timer_sync(&pool->idle_timer);
	del_timer_sync(&pool->mayday_timer);
	call_rcu_sched(&pool->rcu, rcu_free_pool);
}

static struct worker_pool *get_unbound_pool(const struct workqueue_attrs *attrs)
{
	u32 hash = wqattrs_hash(attrs);
	struct worker_pool *pool;
	int id;

	hlist_for_each_entry(pool, &unbound_pool_hash[unbound_hash_bucket(hash)], hash_node) {
		if (wqattrs_equal(pool->attrs, attrs)) {
			pool->refcnt++;
			return pool;
		}
	}

	pool = (struct worker_pool *)kzalloc(sizeof(*pool), GFP_KERNEL);
	if (!pool)
		return NULL;
	if (init_worker_pool(pool) < 0) {
		kfree(pool);
		return NULL;
	}
	copy_workqueue_attrs(pool->attrs, attrs);
	pool->attrs->no_numa = false;
	pool->node = -1;

	id = idr_alloc(&worker_pool_idr, pool, 0, WORK_OFFQ_POOL_NONE, GFP_KERNEL);
	if (id < 0)
		goto fail;
	pool->id = id;

	if (wq_online && !create_worker(pool))
		goto fail;

	hlist_add_head(&pool->hash_node, &unbound_pool_hash[unbound_hash_bucket(hash)]);
	return pool;
fail:
	put_unbound_pool(pool);
	return NULL;
}

static struct pool_workqueue *alloc_unbound_pwq(struct workqueue_struct *wq,
						const struct workqueue_attrs *attrs)
{
	struct worker_pool *pool = get_unbound_pool(attrs);
	struct pool_workqueue *pwq;

	if (!pool)
		return NULL;
	pwq = (struct pool_workqueue *)kmem_cache_alloc(pwq_cache, GFP_KERNEL);
	if (!pwq) {
		put_unbound_pool(pool);
		return NULL;
	}
	init_pwq(pwq, wq, pool);
	return pwq;
}

static void rcu_free_wq(struct rcu_head *rcu)
{
	struct workqueue_struct *wq = container_of(rcu, struct workqueue_struct, rcu);

	if (!(wq->flags & WQ_UNBOUND))
		free_percpu(wq->cpu_pwqs);
	else
		free_workqueue_attrs(wq->unbound_attrs);
	kfree(wq->rescuer);
	kfree(wq);
}

static void rcu_free_pwq(struct rcu_head *rcu)
{
	kmem_cache_free(pwq_cache, container_of(rcu, struct pool_workqueue, rcu));
}

static void pwq_unbound_release_workfn(struct work_struct *work)
{
	struct pool_workqueue *pwq = container_of(work, struct pool_workqueue, unbound_release_work);
	struct workqueue_struct *wq = pwq->wq;
	struct worker_pool *pool = pwq->pool;
	bool is_last = false;

	if (!list_empty(&pwq->pwqs_node)) {
		if (WARN_ON_ONCE(!(wq->flags & WQ_UNBOUND)))
			return;
		mutex_lock(&wq->mutex);
		list_del_rcu(&pwq->pwqs_node);
		is_last = list_empty(&wq->pwqs);
		mutex_unlock(&wq->mutex);
	}

	mutex_lock(&wq_pool_mutex);
	put_unbound_pool(pool);
	mutex_unlock(&wq_pool_mutex);

	call_rcu_sched(&pwq->rcu, rcu_free_pwq);
	if (is_last)
		call_rcu_sched(&wq->rcu, rcu_free_wq);
}

/* Applying attributes. */

struct apply_wqattrs_ctx {
	struct workqueue_struct *wq;
	struct workqueue_attrs *attrs;
	struct list_head list;
	struct pool_workqueue *dfl_pwq;
	struct pool_workqueue *pwq_tbl[1];
};

static void apply_wqattrs_cleanup(struct apply_wqattrs_ctx *ctx)
{
	if (!ctx)
		return;
	put_pwq_unlocked(ctx->pwq_tbl[0]);
	put_pwq_unlocked(ctx->dfl_pwq);
	free_workqueue_attrs(ctx->attrs);
	kfree(ctx);
}

static struct apply_wqattrs_ctx *apply_wqattrs_prepare(struct workqueue_struct *wq,
						       const struct workqueue_attrs *attrs)
{
	struct apply_wqattrs_ctx *ctx;
	struct workqueue_attrs *new_attrs;

	ctx = (struct apply_wqattrs_ctx *)kzalloc(sizeof(*ctx), GFP_KERNEL);
	new_attrs = alloc_workqueue_attrs(GFP_KERNEL);
	if (!ctx || !new_attrs)
		goto out_free;

	copy_workqueue_attrs(new_attrs, attrs);
	cpumask_and(&new_attrs->cpumask, &new_attrs->cpumask, &wq_unbound_cpumask);
	if (unlikely(cpumask_empty(&new_attrs->cpumask)))
		cpumask_copy(&new_attrs->cpumask, &wq_unbound_cpumask);

	ctx->dfl_pwq = alloc_unbound_pwq(wq, new_attrs);
	if (!ctx->dfl_pwq)
		goto out_free;
	/* One memory node, never given a pool of its own: it uses the default pwq. */
	ctx->dfl_pwq->refcnt++;
	ctx->pwq_tbl[0] = ctx->dfl_pwq;

	copy_workqueue_attrs(new_attrs, attrs);
	cpumask_and(&new_attrs->cpumask, &new_attrs->cpumask, cpu_possible_mask);
	ctx->attrs = new_attrs;
	ctx->wq = wq;
	INIT_LIST_HEAD(&ctx->list);
	return ctx;

out_free:
	if (ctx)
		ctx->attrs = new_attrs;
	else
		free_workqueue_attrs(new_attrs);
	apply_wqattrs_cleanup(ctx);
	return NULL;
}

static void apply_wqattrs_commit(struct apply_wqattrs_ctx *ctx)
{
	struct workqueue_struct *wq = ctx->wq;
	struct pool_workqueue *old;

	nv::guard<struct mutex> g(&wq->mutex);
	copy_workqueue_attrs(wq->unbound_attrs, ctx->attrs);

	link_pwq(ctx->pwq_tbl[0]);
	old = wq->numa_pwq_tbl[0];
	rcu_assign_pointer(wq->numa_pwq_tbl[0], ctx->pwq_tbl[0]);
	ctx->pwq_tbl[0] = old;

	link_pwq(ctx->dfl_pwq);
	old = wq->dfl_pwq;
	wq->dfl_pwq = ctx->dfl_pwq;
	ctx->dfl_pwq = old;
}

int apply_workqueue_attrs_locked(struct workqueue_struct *wq, const struct workqueue_attrs *attrs)
{
	struct apply_wqattrs_ctx *ctx;

	if (WARN_ON(!(wq->flags & WQ_UNBOUND)))
		return -EINVAL;
	if (!list_empty(&wq->pwqs)) {
		if (WARN_ON(wq->flags & __WQ_ORDERED_EXPLICIT))
			return -EINVAL;
		wq->flags &= ~__WQ_ORDERED;
	}
	ctx = apply_wqattrs_prepare(wq, attrs);
	if (!ctx)
		return -ENOMEM;
	apply_wqattrs_commit(ctx);
	apply_wqattrs_cleanup(ctx);
	return 0;
}

int apply_workqueue_attrs(struct workqueue_struct *wq, const struct workqueue_attrs *attrs)
{
	int ret;

	cpus_read_lock();
	mutex_lock(&wq_pool_mutex);
	ret = apply_workqueue_attrs_locked(wq, attrs);
	mutex_unlock(&wq_pool_mutex);
	cpus_read_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(apply_workqueue_attrs);

static int alloc_and_link_pwqs(struct workqueue_struct *wq)
{
	bool highpri = wq->flags & WQ_HIGHPRI;
	unsigned int cpu;
	int ret;

	if (!(wq->flags & WQ_UNBOUND)) {
		wq->cpu_pwqs = (struct pool_workqueue __percpu *)__alloc_percpu(sizeof(struct pool_workqueue),
										 1 << WORK_STRUCT_FLAG_BITS);
		if (!wq->cpu_pwqs)
			return -ENOMEM;
		for_each_possible_cpu(cpu) {
			struct pool_workqueue *pwq = per_cpu_ptr(wq->cpu_pwqs, cpu);
			struct worker_pool *cpu_pools = per_cpu(cpu_worker_pools, cpu);

			init_pwq(pwq, wq, &cpu_pools[highpri]);
			nv::guard<struct mutex> g(&wq->mutex);
			link_pwq(pwq);
		}
		return 0;
	}

	cpus_read_lock();
	mutex_lock(&wq_pool_mutex);
	if (wq->flags & __WQ_ORDERED) {
		ret = apply_workqueue_attrs_locked(wq, ordered_wq_attrs[highpri]);
		WARN(!ret && (wq->pwqs.next != &wq->dfl_pwq->pwqs_node || wq->pwqs.prev != &wq->dfl_pwq->pwqs_node),
		     "ordering guarantee broken for workqueue %s\n", wq->name);
	} else {
		ret = apply_workqueue_attrs_locked(wq, unbound_std_wq_attrs[highpri]);
	}
	mutex_unlock(&wq_pool_mutex);
	cpus_read_unlock();
	return ret;
}

struct workqueue_struct *__alloc_workqueue_key(const char *fmt, unsigned int flags, int max_active,
					       struct lock_class_key *key, const char *lock_name, ...)
{
	struct workqueue_struct *wq;
	struct pool_workqueue *pwq;
	va_list args;

	/* A single-threaded unbound queue stays ordered. */
	if ((flags & WQ_UNBOUND) && max_active == 1)
		flags |= __WQ_ORDERED;
	if ((flags & WQ_POWER_EFFICIENT) && wq_power_efficient)
		flags |= WQ_UNBOUND;

	wq = (struct workqueue_struct *)kzalloc(sizeof(*wq), GFP_KERNEL);
	if (!wq)
		return NULL;
	if (flags & WQ_UNBOUND) {
		wq->unbound_attrs = alloc_workqueue_attrs(GFP_KERNEL);
		if (!wq->unbound_attrs)
			goto err_free_wq;
	}

	va_start(args, lock_name);
	vsnprintf(wq->name, sizeof(wq->name), fmt, args);
	va_end(args);

	max_active = max_active ?: WQ_DFL_ACTIVE;
	max_active = wq_clamp_max_active(max_active, flags, wq->name);

	wq->flags = flags;
	wq->saved_max_active = max_active;
	mutex_init(&wq->mutex);
	atomic_set(&wq->nr_pwqs_to_flush, 0);
	INIT_LIST_HEAD(&wq->pwqs);
	INIT_LIST_HEAD(&wq->flusher_queue);
	INIT_LIST_HEAD(&wq->flusher_overflow);
	INIT_LIST_HEAD(&wq->maydays);
	INIT_LIST_HEAD(&wq->list);

	if (alloc_and_link_pwqs(wq) < 0)
		goto err_free_wq;

	if (wq_online && init_rescuer(wq) < 0)
		goto err_destroy;
	if ((wq->flags & WQ_SYSFS) && workqueue_sysfs_register(wq))
		goto err_destroy;

	mutex_lock(&wq_pool_mutex);
	mutex_lock(&wq->mutex);
	for_each_pwq(pwq, wq)
		pwq_adjust_max_active(pwq);
	mutex_unlock(&wq->mutex);
	list_add_tail_rcu(&wq->list, &workqueues);
	mutex_unlock(&wq_pool_mutex);
	return wq;

err_free_wq:
	free_workqueue_attrs(wq->unbound_attrs);
	kfree(wq);
	return NULL;
err_destroy:
	destroy_workqueue(wq);
	return NULL;
}
EXPORT_SYMBOL_GPL(__alloc_workqueue_key);

/* Whether work or references remain on a pwq of a queue being destroyed (one warning). */
static bool pwq_busy(struct pool_workqueue *pwq)
{
	nv::guard<spinlock_t, nv::irq> g(&pwq->pool->lock);

	for (int i = 0; i < WORK_NR_COLORS; i++)
		if (WARN_ON(pwq->nr_in_flight[i]))
			return true;
	return WARN_ON((pwq != pwq->wq->dfl_pwq) && (pwq->refcnt > 1)) || WARN_ON(pwq->nr_active) ||
	       WARN_ON(!list_empty(&pwq->delayed_works));
}

void destroy_workqueue(struct workqueue_struct *wq)
{
	struct pool_workqueue *pwq;

	workqueue_sysfs_unregister(wq);
	drain_workqueue(wq);

	if (wq->rescuer) {
		struct worker *rescuer = wq->rescuer;

		spin_lock_irq(&wq_mayday_lock);
		wq->rescuer = NULL;
		spin_unlock_irq(&wq_mayday_lock);
		kthread_stop(rescuer->task);
		kfree(rescuer);
	}

	mutex_lock(&wq->mutex);
	for_each_pwq(pwq, wq) {
		if (pwq_busy(pwq))
			goto busy;
	}
	mutex_unlock(&wq->mutex);

	mutex_lock(&wq_pool_mutex);
	list_del_rcu(&wq->list);
	mutex_unlock(&wq_pool_mutex);

	if (!(wq->flags & WQ_UNBOUND)) {
		call_rcu_sched(&wq->rcu, rcu_free_wq);
	} else {
		/* The last pwq's release frees the queue; nothing touches it after. */
		pwq = wq->numa_pwq_tbl[0];
		RCU_INIT_POINTER(wq->numa_pwq_tbl[0], NULL);
		put_pwq_unlocked(pwq);
		pwq = wq->dfl_pwq;
		wq->dfl_pwq = NULL;
		put_pwq_unlocked(pwq);
	}
	return;
busy:
	mutex_unlock(&wq->mutex);
	show_workqueue_state();
}
EXPORT_SYMBOL_GPL(destroy_workqueue);

void workqueue_set_max_active(struct workqueue_struct *wq, int max_active)
{
	struct pool_workqueue *pwq;

	if (WARN_ON(wq->flags & __WQ_ORDERED_EXPLICIT))
		return;
	max_active = wq_clamp_max_active(max_active, wq->flags, wq->name);

	nv::guard<struct mutex> g(&wq->mutex);
	wq->flags &= ~__WQ_ORDERED;
	wq->saved_max_active = max_active;
	for_each_pwq(pwq, wq)
		pwq_adjust_max_active(pwq);
}
EXPORT_SYMBOL_GPL(workqueue_set_max_active);

int workqueue_set_unbound_cpumask(struct cpumask *cpumask)
{
	LIST_HEAD(ctxs);
	struct apply_wqattrs_ctx *ctx, *n;
	struct workqueue_struct *wq;
	struct cpumask saved;
	int ret = 0;

	cpumask_and(cpumask, cpumask, cpu_possible_mask);
	if (cpumask_empty(cpumask))
		return -EINVAL;

	cpus_read_lock();
	mutex_lock(&wq_pool_mutex);
	if (cpumask_equal(cpumask, &wq_unbound_cpumask))
		goto out_unlock;
	cpumask_copy(&saved, &wq_unbound_cpumask);
	cpumask_copy(&wq_unbound_cpumask, cpumask);

	for_each_wq(wq) {
		/* Ordered queues keep their single pwq. */
		if (!(wq->flags & WQ_UNBOUND) || (wq->flags & __WQ_ORDERED))
			continue;
		ctx = apply_wqattrs_prepare(wq, wq->unbound_attrs);
		if (!ctx) {
			ret = -ENOMEM;
			break;
		}
		list_add_tail(&ctx->list, &ctxs);
	}
	list_for_each_entry_safe(ctx, n, &ctxs, list) {
		if (!ret)
			apply_wqattrs_commit(ctx);
		apply_wqattrs_cleanup(ctx);
	}
	if (ret < 0)
		cpumask_copy(&wq_unbound_cpumask, &saved);
out_unlock:
	mutex_unlock(&wq_pool_mutex);
	cpus_read_unlock();
	return ret;
}

} /* extern "C" */
