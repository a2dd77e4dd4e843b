// Kernel-side half of the counter tests: the inline operations compiled with
// the kernel's headers, handed to the tests as calls on opaque records.
#include <norva/percpu-refcount.h>
#include <norva/percpu_counter.h>
#include <norva/slab.h>

extern "C" {

struct percpu_ref *t_ref_new(void) { return (struct percpu_ref *)kzalloc(sizeof(struct percpu_ref), GFP_KERNEL); }
void t_ref_get(struct percpu_ref *ref) { percpu_ref_get(ref); }
void t_ref_put(struct percpu_ref *ref) { percpu_ref_put(ref); }
bool t_ref_tryget(struct percpu_ref *ref) { return percpu_ref_tryget(ref); }
bool t_ref_tryget_live(struct percpu_ref *ref) { return percpu_ref_tryget_live(ref); }
bool t_ref_is_zero(struct percpu_ref *ref) { return percpu_ref_is_zero(ref); }
void t_ref_kill(struct percpu_ref *ref) { percpu_ref_kill(ref); }
long t_ref_count(struct percpu_ref *ref) { return atomic_long_read(&ref->count); }
unsigned long t_ref_flags(struct percpu_ref *ref)
{
	return ref->percpu_count_ptr & __PERCPU_REF_ATOMIC_DEAD;
}
unsigned long t_ref_percpu(struct percpu_ref *ref, unsigned int cpu)
{
	unsigned long base = ref->percpu_count_ptr & ~(unsigned long)__PERCPU_REF_ATOMIC_DEAD;
	return base ? *per_cpu_ptr((unsigned long *)base, cpu) : 0;
}
bool t_ref_switching(struct percpu_ref *ref) { return READ_ONCE(ref->confirm_switch) != NULL; }

struct percpu_counter *t_counter_new(void)
{
	return (struct percpu_counter *)kzalloc(sizeof(struct percpu_counter), GFP_KERNEL);
}
s64 t_counter_read(struct percpu_counter *fbc) { return percpu_counter_read(fbc); }
s32 t_counter_delta(struct percpu_counter *fbc, unsigned int cpu) { return *per_cpu_ptr(fbc->counters, cpu); }
void t_counter_lock(struct percpu_counter *fbc) { raw_spin_lock(&fbc->lock); }
void t_counter_unlock(struct percpu_counter *fbc) { raw_spin_unlock(&fbc->lock); }
bool t_counter_initialized(struct percpu_counter *fbc) { return percpu_counter_initialized(fbc); }

} /* extern "C" */

/* The per-CPU variable the test fixture lays the CPUs' areas out around. */
static DEFINE_PER_CPU(int, t_anchor);
extern "C" void *t_percpu_anchor(void) { return &t_anchor; }

#include <norva/cpu_rmap.h>
#include <norva/dynamic_queue_limits.h>
#include <norva/interrupt.h>

/* The layouts the tests mirror. */
static_assert(offsetof(struct cpu_rmap, obj) == 8 && offsetof(struct cpu_rmap, near) == 12);
static_assert(offsetof(struct dql, limit) == 64 && offsetof(struct dql, slack_hold_time) == 100);
static_assert(offsetof(struct irq_affinity_notify, notify) + sizeof(void *) ==
	      offsetof(struct irq_affinity_notify, release));

extern "C" {
/* Calls an affinity notifier's callbacks as the interrupt core would. */
void t_notify(struct irq_affinity_notify *n, const struct cpumask *mask) { n->notify(n, mask); }
unsigned int t_notify_irq(struct irq_affinity_notify *n) { return n->irq; }
void t_notify_init(struct irq_affinity_notify *n, unsigned int irq)
{
	n->irq = irq;
	kref_init(&n->kref);
}
void t_notify_put(struct irq_affinity_notify *n) { kref_put(&n->kref, n->release); }
unsigned int t_rmap_refs(struct cpu_rmap *rmap) { return kref_read(&rmap->refcount); }
}

#include <norva/flex_proportions.h>
#include <norva/string.h>
#include <norva/textsearch.h>

extern "C" {
struct fprop_global *t_fprop_global(void)
{
	return (struct fprop_global *)kzalloc(sizeof(struct fprop_global), GFP_KERNEL);
}
struct fprop_local_percpu *t_fprop_percpu(void)
{
	return (struct fprop_local_percpu *)kzalloc(sizeof(struct fprop_local_percpu), GFP_KERNEL);
}
struct fprop_local_single *t_fprop_single(void)
{
	return (struct fprop_local_single *)kzalloc(sizeof(struct fprop_local_single), GFP_KERNEL);
}
s64 t_fprop_global_events(struct fprop_global *p) { return percpu_counter_sum(&p->events); }
unsigned int t_fprop_global_period(struct fprop_global *p) { return p->period; }
s64 t_fprop_percpu_events(struct fprop_local_percpu *pl) { return percpu_counter_sum(&pl->events); }
unsigned long t_fprop_single_events(struct fprop_local_single *pl) { return pl->events; }
}

/*
 * A brute-force search algorithm standing in for the ones modules provide:
 * the pattern in the private data, matched within each block.
 */
struct brute_priv {
	unsigned int len;
	u8 pattern[];
};

int t_brute_finishes, t_brute_destroys;

static struct ts_config *brute_init(const void *pattern, unsigned int len, gfp_t gfp, int flags)
{
	struct ts_config *conf = alloc_ts_config(sizeof(struct brute_priv) + len, gfp);
	struct brute_priv *bp;

	if (IS_ERR(conf))
		return conf;
	conf->flags = flags;
	bp = (struct brute_priv *)ts_config_priv(conf);
	bp->len = len;
	memcpy(bp->pattern, pattern, len);
	return conf;
}

static unsigned int brute_find(struct ts_config *conf, struct ts_state *state)
{
	struct brute_priv *bp = (struct brute_priv *)ts_config_priv(conf);
	unsigned int consumed = state->offset, text_len;
	const u8 *text;

	while ((text_len = conf->get_next_block(consumed, &text, conf, state)) != 0) {
		for (unsigned int i = 0; i + bp->len <= text_len; i++)
			if (!memcmp(text + i, bp->pattern, bp->len)) {
				state->offset = consumed + i + 1;
				return consumed + i;
			}
		consumed += text_len;
	}
	return UINT_MAX;
}

static void brute_destroy(struct ts_config *conf) { t_brute_destroys++; }
static void *brute_get_pattern(struct ts_config *conf)
{
	return ((struct brute_priv *)ts_config_priv(conf))->pattern;
}
static unsigned int brute_get_pattern_len(struct ts_config *conf)
{
	return ((struct brute_priv *)ts_config_priv(conf))->len;
}
static void brute_finish(struct ts_config *conf, struct ts_state *state) { t_brute_finishes++; }

static struct ts_config *nomem_init(const void *pattern, unsigned int len, gfp_t gfp, int flags)
{
	return (struct ts_config *)ERR_PTR(-ENOMEM);
}

extern "C" {
struct ts_ops t_brute_ops = {
	.name = "brute",
	.init = brute_init,
	.find = brute_find,
	.destroy = brute_destroy,
	.get_pattern = brute_get_pattern,
	.get_pattern_len = brute_get_pattern_len,
};
struct ts_ops t_nomem_ops = {
	.name = "nomem",
	.init = nomem_init,
	.find = brute_find,
	.get_pattern = brute_get_pattern,
	.get_pattern_len = brute_get_pattern_len,
};
/* The same name as brute, a second registration. */
struct ts_ops t_brute_again_ops = {
	.name = "brute",
	.init = brute_init,
	.find = brute_find,
	.get_pattern = brute_get_pattern,
	.get_pattern_len = brute_get_pattern_len,
};
/* A missing find operation. */
struct ts_ops t_nofind_ops = {
	.name = "nofind",
	.init = brute_init,
	.get_pattern = brute_get_pattern,
	.get_pattern_len = brute_get_pattern_len,
};
/* An algorithm in a module (this kernel cannot take its reference). */
struct ts_ops t_module_ops = {
	.name = "inmodule",
	.init = brute_init,
	.find = brute_find,
	.get_pattern = brute_get_pattern,
	.get_pattern_len = brute_get_pattern_len,
	.owner = (struct module *)&t_module_ops,
};

long t_err(const void *p) { return IS_ERR(p) ? PTR_ERR(p) : 0; }
void t_ts_set_finish(struct ts_config *conf) { conf->finish = brute_finish; }
unsigned int t_ts_next(struct ts_config *conf, struct ts_state *state) { return textsearch_next(conf, state); }
const void *t_ts_pattern(struct ts_config *conf) { return textsearch_get_pattern(conf); }
unsigned int t_ts_pattern_len(struct ts_config *conf) { return textsearch_get_pattern_len(conf); }
int t_ts_flags(struct ts_config *conf) { return conf->flags; }
}
