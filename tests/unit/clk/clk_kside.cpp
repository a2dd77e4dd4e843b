// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the clock tests: the core and the register types over
 * registers in plain memory, a recording provider whose operations log
 * their calls, and C entry points the tests drive. debugfs is absent here
 * (creation fails), so its file-side calls are done simply.
 */
#include <norva/clk-provider.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/notifier.h>
#include <norva/sprintf.h>
#include <norva/slab.h>
#include <norva/string.h>

#include "../../../drivers/clk/clk.h"
#include "clk_fixture.h"

extern "C" {

/* ---- debugfs and seq_file, absent ---- */
struct dentry *debugfs_create_u32(const char *, umode_t, struct dentry *, u32 *) { return nullptr; }
struct dentry *debugfs_create_ulong(const char *, umode_t, struct dentry *, unsigned long *)
{
	return nullptr;
}
void debugfs_remove_recursive(struct dentry *) {}
ssize_t seq_read(struct file *, char __user *, size_t, loff_t *) { return -ENODEV; }
loff_t seq_lseek(struct file *, loff_t, int) { return -ENODEV; }
int single_open(struct file *, int (*)(struct seq_file *, void *), void *) { return -ENODEV; }
int single_release(struct inode *, struct file *) { return 0; }
void seq_printf(struct seq_file *, const char *, ...) {}
void seq_puts(struct seq_file *, const char *) {}
void seq_putc(struct seq_file *, char) {}

/* ---- a recording provider ---- */

static char ks_trace[512];

static void ks_log(const char *op, struct clk_hw *hw)
{
	size_t n = strlen(ks_trace);

	snprintf(ks_trace + n, sizeof(ks_trace) - n, "%s:%s ", op, clk_hw_get_name(hw));
}

const char *ks_calls(void) { return ks_trace; }
void ks_calls_clear(void) { ks_trace[0] = '\0'; }

/* A recording clock: a rate it divides from its parent, a hardware on/off bit. */
struct ks_clk {
	struct clk_hw hw;
	unsigned long div; /* 0: the rate is fixed_rate */
	unsigned long fixed_rate;
	int fail_enable;
	int fail_set_rate;
	bool hw_on;
	int parent_index;
	int phase;
};
#define to_ks(h) container_of(h, struct ks_clk, hw)

static int ks_prepare(struct clk_hw *hw) { ks_log("prepare", hw); return 0; }
static void ks_unprepare(struct clk_hw *hw) { ks_log("unprepare", hw); }
static int ks_enable(struct clk_hw *hw)
{
	ks_log("enable", hw);
	if (to_ks(hw)->fail_enable)
		return -EIO;
	to_ks(hw)->hw_on = true;
	return 0;
}
static void ks_disable(struct clk_hw *hw)
{
	ks_log("disable", hw);
	to_ks(hw)->hw_on = false;
}
static int ks_is_enabled(struct clk_hw *hw) { return to_ks(hw)->hw_on; }
static unsigned long ks_recalc(struct clk_hw *hw, unsigned long parent_rate)
{
	struct ks_clk *k = to_ks(hw);

	return k->div ? parent_rate / k->div : k->fixed_rate;
}
static long ks_round(struct clk_hw *hw, unsigned long rate, unsigned long *prate)
{
	struct ks_clk *k = to_ks(hw);

	if (!k->div)
		return (long)rate;
	unsigned long d = rate ? *prate / rate : 1;
	return (long)(*prate / (d ? d : 1));
}
static int ks_set_rate(struct clk_hw *hw, unsigned long rate, unsigned long parent_rate)
{
	struct ks_clk *k = to_ks(hw);

	ks_log("set_rate", hw);
	if (k->fail_set_rate)
		return -EIO;
	if (k->div)
		k->div = rate ? parent_rate / rate : 1;
	else
		k->fixed_rate = rate;
	return 0;
}
static u8 ks_get_parent(struct clk_hw *hw) { return (u8)to_ks(hw)->parent_index; }
static int ks_set_parent(struct clk_hw *hw, u8 index)
{
	ks_log("set_parent", hw);
	to_ks(hw)->parent_index = index;
	return 0;
}
static int ks_set_phase(struct clk_hw *hw, int degrees)
{
	to_ks(hw)->phase = degrees;
	return 0;
}

static const struct clk_ops ks_ops = {
	.prepare = ks_prepare,
	.unprepare = ks_unprepare,
	.enable = ks_enable,
	.disable = ks_disable,
	.is_enabled = ks_is_enabled,
	.recalc_rate = ks_recalc,
	.round_rate = ks_round,
	.set_parent = ks_set_parent,
	.get_parent = ks_get_parent,
	.set_rate = ks_set_rate,
	.set_phase = ks_set_phase,
};

/* Operations without rounding: a pass-through node. */
static const struct clk_ops ks_gate_only_ops = {
	.prepare = ks_prepare,
	.unprepare = ks_unprepare,
	.enable = ks_enable,
	.disable = ks_disable,
	.is_enabled = ks_is_enabled,
};

struct ks_clk *ks_new(const char *name, const char *parents, unsigned long rate_or_div,
		      unsigned long flags, int pass_through)
{
	struct ks_clk *k = (struct ks_clk *)kzalloc(sizeof(*k), GFP_KERNEL);
	const char *names[4];
	char buf[64];
	int n = 0;
	struct clk_init_data init;

	strscpy(buf, parents ? parents : "", sizeof(buf));
	for (char *p = buf, *tok; (tok = strsep(&p, ",")) != nullptr;)
		if (*tok && n < 4)
			names[n++] = tok;
	if (n)
		k->div = rate_or_div;
	else
		k->fixed_rate = rate_or_div;
	init.name = name;
	init.ops = pass_through ? &ks_gate_only_ops : &ks_ops;
	init.parent_names = names;
	init.num_parents = (u8)n;
	init.flags = flags;
	k->hw.init = &init;
	int ret = clk_hw_register(nullptr, &k->hw);
	if (ret) {
		kfree(k);
		return (struct ks_clk *)ERR_PTR(ret);
	}
	return k;
}

int ks_err(struct ks_clk *k) { return IS_ERR(k) ? (int)PTR_ERR(k) : 0; }
struct clk *ks_handle(struct ks_clk *k) { return clk_hw_get_clk_for_test(&k->hw); }
void ks_free(struct ks_clk *k)
{
	clk_hw_unregister(&k->hw);
	kfree(k);
}
void ks_set_fail_enable(struct ks_clk *k, int v) { k->fail_enable = v; }
void ks_set_fail_set_rate(struct ks_clk *k, int v) { k->fail_set_rate = v; }
void ks_set_hw_on(struct ks_clk *k, int v) { k->hw_on = v; }
int ks_hw_on(struct ks_clk *k) { return k->hw_on; }

/* A consumer handle on the clock named name (as a table lookup would make). */
struct clk *clk_hw_get_clk_for_test(struct clk_hw *hw)
{
	struct clk *clk = __clk_create_clk(hw, "test", nullptr);

	if (!IS_ERR(clk))
		__clk_get(clk);
	return clk;
}

unsigned int ks_prepare_count(struct ks_clk *k) { return k->hw.core->prepare_count; }
unsigned int ks_enable_count(struct ks_clk *k) { return k->hw.core->enable_count; }
unsigned int ks_protect_count(struct ks_clk *k) { return k->hw.core->protect_count; }
int ks_orphan(struct ks_clk *k) { return k->hw.core->orphan; }
const char *ks_parent_name(struct ks_clk *k)
{
	struct clk_hw *p = clk_hw_get_parent(&k->hw);

	return p ? clk_hw_get_name(p) : nullptr;
}
unsigned long ks_rate(struct ks_clk *k) { return clk_hw_get_rate(&k->hw); }
int ks_phase(struct ks_clk *k) { return k->phase; }
void ks_disable_unused(void) { clk_disable_unused(); }

/* ---- notifiers that record and may veto ---- */

struct ks_nb {
	struct notifier_block nb;
	const char *name;
	unsigned long veto_event;
};

static int ks_notify(struct notifier_block *nb, unsigned long event, void *data)
{
	struct ks_nb *r = container_of(nb, struct ks_nb, nb);
	struct clk_notifier_data *d = (struct clk_notifier_data *)data;
	size_t n = strlen(ks_trace);

	snprintf(ks_trace + n, sizeof(ks_trace) - n, "%s%s:%lu>%lu ",
		 event == PRE_RATE_CHANGE ? "pre" : event == POST_RATE_CHANGE ? "post" : "abort",
		 r->name, d->old_rate, d->new_rate);
	return event == r->veto_event ? notifier_from_errno(-EBUSY) : NOTIFY_OK;
}

struct ks_nb *ks_subscribe(struct clk *clk, const char *name, unsigned long veto_event)
{
	struct ks_nb *r = (struct ks_nb *)kzalloc(sizeof(*r), GFP_KERNEL);

	r->nb.notifier_call = ks_notify;
	r->name = name;
	r->veto_event = veto_event;
	if (clk_notifier_register(clk, &r->nb)) {
		kfree(r);
		return nullptr;
	}
	return r;
}

void ks_unsubscribe(struct clk *clk, struct ks_nb *r)
{
	clk_notifier_unregister(clk, &r->nb);
	kfree(r);
}

/* ---- register types over plain memory ---- */

u32 ks_reg;

static const struct clk_div_table ks_tables[][4] = {
	{{0, 1}, {1, 4}, {2, 8}, {0, 0}},
};

struct clk_hw *ks_divider(const char *parent, unsigned long flags, u8 shift, u8 width,
			  u8 div_flags, int table)
{
	return clk_hw_register_divider_table(nullptr, "div", parent, flags, &ks_reg, shift, width,
					     div_flags, table >= 0 ? ks_tables[table] : nullptr,
					     nullptr);
}

struct clk_hw *ks_gate(u8 bit, u8 gate_flags)
{
	return clk_hw_register_gate(nullptr, "gate", nullptr, 0, &ks_reg, bit, gate_flags, nullptr);
}

static const u32 ks_mux_table[] = {0x5, 0x9};

struct clk_hw *ks_mux(const char *parents, u8 nparents, u8 shift, u32 mask, u8 mux_flags,
		      unsigned long flags, int use_table)
{
	static const char *names[4];
	static char buf[64];
	int n = 0;

	strscpy(buf, parents, sizeof(buf));
	for (char *p = buf, *tok; (tok = strsep(&p, ",")) != nullptr && n < 4;)
		names[n++] = tok;
	return clk_hw_register_mux_table(nullptr, "mux", names, nparents, flags, &ks_reg, shift,
					 mask, mux_flags, use_table ? ks_mux_table : nullptr, nullptr);
}

struct clk_hw *ks_composite_mux_div(const char *parents, u8 nparents, u8 width, int with_gate)
{
	static const char *names[4];
	static char buf[64];
	static u32 mux_reg, div_reg, gate_reg;
	int n = 0;
	struct clk_mux *mux = (struct clk_mux *)kzalloc(sizeof(*mux), GFP_KERNEL);
	struct clk_divider *div = (struct clk_divider *)kzalloc(sizeof(*div), GFP_KERNEL);
	struct clk_gate *gate = (struct clk_gate *)kzalloc(sizeof(*gate), GFP_KERNEL);

	strscpy(buf, parents, sizeof(buf));
	for (char *p = buf, *tok; (tok = strsep(&p, ",")) != nullptr && n < 4;)
		names[n++] = tok;
	mux->reg = &mux_reg;
	mux->mask = 1;
	div->reg = &div_reg;
	div->width = width;
	gate->reg = &gate_reg;
	struct clk_hw *hw = clk_hw_register_composite(
		nullptr, "composite", names, nparents, &mux->hw, &clk_mux_ops, &div->hw,
		&clk_divider_ops, with_gate ? &gate->hw : nullptr, with_gate ? &clk_gate_ops : nullptr,
		0);
	if (!with_gate)
		kfree(gate);
	return hw;
}

/* A composite whose mux lacks get_parent: registration must fail. */
static const struct clk_ops ks_bad_mux_ops = {.set_parent = ks_set_parent};

int ks_composite_bad_mux(void)
{
	static const char *names[] = {"p0"};
	struct clk_mux mux = {};
	struct clk_hw *hw = clk_hw_register_composite(nullptr, "badcomp", names, 1, &mux.hw,
						      &ks_bad_mux_ops, nullptr, nullptr, nullptr,
						      nullptr, 0);

	return IS_ERR(hw) ? (int)PTR_ERR(hw) : 0;
}

struct clk_hw *ks_fd(const char *parent, unsigned long flags, u8 mshift, u8 mwidth, u8 nshift,
		     u8 nwidth)
{
	return clk_hw_register_fractional_divider(nullptr, "fd", parent, flags, &ks_reg, mshift,
						  mwidth, nshift, nwidth, 0, nullptr);
}

/* A multiplier registered by hand (it has no registration function). */
struct clk_hw *ks_multiplier(const char *parent, unsigned long flags, u8 width, u8 mult_flags)
{
	struct clk_multiplier *m = (struct clk_multiplier *)kzalloc(sizeof(*m), GFP_KERNEL);
	struct clk_init_data init = {"mult", &clk_multiplier_ops, &parent, 1, flags};

	m->reg = &ks_reg;
	m->width = width;
	m->flags = mult_flags;
	m->hw.init = &init;
	if (clk_hw_register(nullptr, &m->hw)) {
		kfree(m);
		return nullptr;
	}
	return &m->hw;
}

struct clk_hw *ks_fixed(const char *name, unsigned long rate)
{
	return clk_hw_register_fixed_rate(nullptr, name, nullptr, 0, rate);
}

struct clk_hw *ks_factor(const char *name, const char *parent, unsigned long flags,
			 unsigned int mult, unsigned int div)
{
	return clk_hw_register_fixed_factor(nullptr, name, parent, flags, mult, div);
}

int ks_hw_err(struct clk_hw *hw) { return IS_ERR(hw) ? (int)PTR_ERR(hw) : 0; }
struct clk *ks_hw_clk(struct clk_hw *hw) { return hw->clk; }
const char *ks_hw_parent_name(struct clk_hw *hw)
{
	struct clk_hw *p = clk_hw_get_parent(hw);

	return p ? clk_hw_get_name(p) : nullptr;
}
int ks_hw_orphan(struct clk_hw *hw) { return hw->core->orphan; }
unsigned long ks_hw_rate(struct clk_hw *hw) { return clk_hw_get_rate(hw); }
void ks_hw_free(struct clk_hw *hw, char kind)
{
	switch (kind) {
	case 'd': clk_hw_unregister_divider(hw); break;
	case 'g': clk_hw_unregister_gate(hw); break;
	case 'm': clk_hw_unregister_mux(hw); break;
	case 'f': clk_hw_unregister_fractional_divider(hw); break;
	case 'r': clk_hw_unregister_fixed_rate(hw); break;
	case 'x': clk_hw_unregister_fixed_factor(hw); break;
	case 'c': {
		struct clk_composite *c = to_clk_composite(hw);

		clk_hw_unregister(hw);
		kfree(container_of(c->mux_hw, struct clk_mux, hw));
		kfree(container_of(c->rate_hw, struct clk_divider, hw));
		if (c->gate_hw)
			kfree(container_of(c->gate_hw, struct clk_gate, hw));
		kfree(c);
		break;
	}
	case 'u':
		clk_hw_unregister(hw);
		kfree(to_clk_multiplier(hw));
		break;
	}
}
int ks_hw_enabled(struct clk_hw *hw) { return clk_hw_is_enabled(hw); }

} // extern "C"

/* ---- the one task, which never waits ---- */
#include <norva/bug.h>
#include <norva/sched.h>
#include <norva/sched/task.h>

extern "C" {
struct task_struct *get_current(void) { return &init_task; }
/* Nothing is contended or waited for in these tests. */
void schedule(void) { BUG(); }
int wake_up_process(struct task_struct *tsk)
{
	BUG_ON(tsk != &init_task);
	return 0;
}
/* Removal from an SRCU chain finds no readers here: its wait never sleeps. */
long schedule_timeout_uninterruptible(long timeout)
{
	BUG();
	return 0;
}
}

/* ---- ICST synthesizers over a register map of plain words ---- */
#include <norva/clk-icst.h>
#include <norva/regmap.h>

u32 ks_icst_regs[16];
static int ks_icst_writes_unlocked;

static int ks_icst_read(void *ctx, unsigned int reg, unsigned int *val)
{
	*val = ks_icst_regs[reg / 4];
	return 0;
}

static int ks_icst_write(void *ctx, unsigned int reg, unsigned int val)
{
	/* The VCO register (0) may only change while the lock register (4) holds the key. */
	if (reg == 0 && ks_icst_regs[1] == 0xA05F)
		ks_icst_writes_unlocked++;
	ks_icst_regs[reg / 4] = val;
	return 0;
}

static const struct regmap_config ks_icst_conf = {
	.reg_bits = 32, .reg_stride = 4, .val_bits = 32,
	.reg_read = ks_icst_read, .reg_write = ks_icst_write,
};

extern "C" {

int ks_icst_unlocked_writes(void) { return ks_icst_writes_unlocked; }

void ks_icst_vco(int is307, unsigned long ref, unsigned long freq, unsigned int *v, unsigned int *r,
		 unsigned int *s, unsigned long *hz)
{
	struct icst_params p = is307 ? icst307_params : icst525_params;

	p.ref = ref;
	struct icst_vco vco = icst_hz_to_vco(&p, freq);
	*v = vco.v;
	*r = vco.r;
	*s = vco.s;
	*hz = icst_hz(&p, vco);
}

struct clk *ks_icst_clk(int ctype, const char *parent)
{
	static const struct clk_icst_desc desc = {&icst525_apcp_cm_params, 0, 4};
	static const struct clk_icst_desc vdesc = {&icst307_params, 0, 4};
	struct regmap *map = regmap_init(nullptr, nullptr, nullptr, &ks_icst_conf);

	return icst_clk_setup(nullptr, ctype == ICST_VERSATILE ? &vdesc : &desc, "icst", parent, map,
			      (enum icst_control_type)ctype);
}

void ks_icst_free(struct clk *clk)
{
	struct clk_hw *hw = __clk_get_hw(clk);

	clk_unregister(clk);
	/* The clock record (laid out as clk-icst.cpp declares it), its parameter copy and the map. */
	struct icst_holder {
		struct clk_hw hw;
		struct regmap *map;
		u32 a, b;
		struct icst_params *params;
	} *h = container_of(hw, struct icst_holder, hw);
	regmap_exit(h->map);
	kfree(h->params);
	kfree(h);
}

} // extern "C"

/* ---- GPIO clocks over a line kept in a word ---- */
#include <norva/gpio/consumer.h>

static int ks_line;
static int ks_line_get(struct gpio_desc *) { return ks_line; }
static void ks_line_set(struct gpio_desc *, int v) { ks_line = v; }
static struct gpio_desc ks_gpiod = {ks_line_get, ks_line_set, false, nullptr};

extern "C" {

int ks_gpio_line(void) { return ks_line; }
void ks_gpio_set_line(int v, int active_low)
{
	ks_line = v;
	ks_gpiod.active_low = active_low;
}

struct clk_hw *ks_gpio_gate(const char *parent)
{
	return clk_hw_register_gpio_gate(nullptr, "ggate", parent, &ks_gpiod, 0);
}

struct clk_hw *ks_gpio_mux(const char *parents, unsigned char nparents)
{
	static const char *names[4];
	static char buf[64];
	int n = 0;

	strscpy(buf, parents, sizeof(buf));
	for (char *p = buf, *tok; (tok = strsep(&p, ",")) != nullptr && n < 4;)
		names[n++] = tok;
	return clk_hw_register_gpio_mux(nullptr, "gmux", names, nparents, &ks_gpiod, 0);
}

void ks_gpio_free(struct clk_hw *hw)
{
	clk_hw_unregister(hw);
	kfree(to_clk_gpio(hw));
}

} // extern "C"

/* ---- the lookup table and bulk handles ---- */
#include <norva/clkdev.h>

extern "C" {

/* Adds an entry for hw under the given names (NULL: wildcard); returns it. */
struct clk_lookup *ks_clkdev(struct clk_hw *hw, const char *con_id, const char *dev_id)
{
	return dev_id ? clkdev_hw_create(hw, con_id, "%s", dev_id) : clkdev_hw_create(hw, con_id, nullptr);
}

/* The name of the clock a table lookup finds, or the error as a string. */
const char *ks_lookup(const char *dev_id, const char *con_id)
{
	static char out[32];
	struct clk *clk = clk_get_sys(dev_id, con_id);

	if (IS_ERR(clk)) {
		snprintf(out, sizeof(out), "%ld", PTR_ERR(clk));
		return out;
	}
	strscpy(out, __clk_get_name(clk), sizeof(out));
	clk_put(clk);
	return out;
}

void ks_clkdev_drop(struct clk_lookup *cl) { clkdev_drop(cl); }

int ks_bulk_enable(struct clk *a, struct clk *b, struct clk *c)
{
	struct clk_bulk_data d[3] = {{"a", a}, {"b", b}, {"c", c}};

	return clk_bulk_enable(3, d);
}

} // extern "C"
