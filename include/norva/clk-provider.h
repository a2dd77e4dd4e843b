/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Clock providers: a provider embeds a clk_hw in its own structure, fills a
 * clk_init_data (name, operations, parent names, flags; copied, so it may
 * live on the stack) and registers it; the core keeps the tree, the counts
 * and the rates. The generic register clock types (divider, gate, mux,
 * fixed rate and factor, composite, fractional divider, multiplier, GPIO)
 * and the device-tree provider interface are declared here too.
 *
 * Operations run under the core's prepare lock (may sleep), except enable,
 * disable and is_enabled, which run under its enable spinlock.
 */
#ifndef _NORVA_CLK_PROVIDER_H
#define _NORVA_CLK_PROVIDER_H

#include <norva/clk.h>
#include <norva/compiler.h>
#include <norva/container_of.h>
#include <norva/irqdomain.h>
#include <norva/mod_devicetable.h>
#include <norva/of.h>
#include <norva/spinlock_types.h>
#include <norva/types.h>

#include <asm/io.h>

struct clk_core;
struct dentry;
struct device;
struct gpio_desc;

/* Core clock flags (clk_init_data.flags). */
#define CLK_SET_RATE_GATE 0x1UL
#define CLK_SET_PARENT_GATE 0x2UL
#define CLK_SET_RATE_PARENT 0x4UL
#define CLK_IGNORE_UNUSED 0x8UL
#define CLK_IS_BASIC 0x20UL
#define CLK_GET_RATE_NOCACHE 0x40UL
#define CLK_SET_RATE_NO_REPARENT 0x80UL
#define CLK_GET_ACCURACY_NOCACHE 0x100UL
#define CLK_RECALC_NEW_RATES 0x200UL
#define CLK_SET_RATE_UNGATE 0x400UL
#define CLK_IS_CRITICAL 0x800UL
#define CLK_OPS_PARENT_ENABLE 0x1000UL
#define CLK_DUTY_CYCLE_PARENT 0x2000UL

struct clk_hw;

/* A rate request: the rate asked for, the range it must fall in, and the parent chosen. */
struct clk_rate_request {
	unsigned long rate;
	unsigned long min_rate;
	unsigned long max_rate;
	unsigned long best_parent_rate;
	struct clk_hw *best_parent_hw;
};

/* A duty cycle as a fraction num/den. */
struct clk_duty {
	unsigned int num;
	unsigned int den;
};

/* Provider operations; every slot is optional within the registration checks. */
struct clk_ops {
	int (*prepare)(struct clk_hw *hw);
	void (*unprepare)(struct clk_hw *hw);
	int (*is_prepared)(struct clk_hw *hw);
	void (*unprepare_unused)(struct clk_hw *hw);
	int (*enable)(struct clk_hw *hw);
	void (*disable)(struct clk_hw *hw);
	int (*is_enabled)(struct clk_hw *hw);
	void (*disable_unused)(struct clk_hw *hw);
	unsigned long (*recalc_rate)(struct clk_hw *hw, unsigned long parent_rate);
	long (*round_rate)(struct clk_hw *hw, unsigned long rate, unsigned long *parent_rate);
	int (*determine_rate)(struct clk_hw *hw, struct clk_rate_request *req);
	int (*set_parent)(struct clk_hw *hw, u8 index);
	u8 (*get_parent)(struct clk_hw *hw);
	int (*set_rate)(struct clk_hw *hw, unsigned long rate, unsigned long parent_rate);
	int (*set_rate_and_parent)(struct clk_hw *hw, unsigned long rate, unsigned long parent_rate,
				   u8 index);
	unsigned long (*recalc_accuracy)(struct clk_hw *hw, unsigned long parent_accuracy);
	int (*get_phase)(struct clk_hw *hw);
	int (*set_phase)(struct clk_hw *hw, int degrees);
	int (*get_duty_cycle)(struct clk_hw *hw, struct clk_duty *duty);
	int (*set_duty_cycle)(struct clk_hw *hw, struct clk_duty *duty);
	void (*init)(struct clk_hw *hw);
	void (*debug_init)(struct clk_hw *hw, struct dentry *dentry);
};

/* What a provider registers. */
struct clk_init_data {
	const char *name;
	const struct clk_ops *ops;
	const char *const *parent_names;
	u8 num_parents;
	unsigned long flags;
};

/* Embedded by every provider; core and clk are set by registration. */
struct clk_hw {
	struct clk_core *core;
	struct clk *clk;
	const struct clk_init_data *init;
};

/* Provider tables for the device tree. */
struct clk_onecell_data {
	struct clk **clks;
	unsigned int clk_num;
};

struct clk_hw_onecell_data {
	unsigned int num;
	struct clk_hw *hws[];
};

typedef int (*of_clk_init_cb_t)(struct device_node *np);

/*
 * Adds a row to the boot-time clock-provider table that of_clk_init walks.
 *
 *   CLK_OF_DECLARE(fixed_clk, "fixed-clock", of_fixed_clk_setup);
 */
#define CLK_OF_DECLARE(name, compat, fn)                                                   \
	static const struct of_device_id __clk_of_table_##name __used __section("__clk_of_table") \
		__aligned(__alignof__(struct of_device_id)) = {"", "", compat, (const void *)(of_clk_init_cb_t)(fn)}

/* ---- generic types ---- */

struct clk_div_table {
	unsigned int val;
	unsigned int div;
};

struct clk_divider {
	struct clk_hw hw;
	void __iomem *reg;
	u8 shift;
	u8 width;
	u8 flags;
	const struct clk_div_table *table;
	spinlock_t *lock;
};

#define CLK_DIVIDER_ONE_BASED 0x01
#define CLK_DIVIDER_POWER_OF_TWO 0x02
#define CLK_DIVIDER_ALLOW_ZERO 0x04
#define CLK_DIVIDER_HIWORD_MASK 0x08
#define CLK_DIVIDER_ROUND_CLOSEST 0x10
#define CLK_DIVIDER_READ_ONLY 0x20
#define CLK_DIVIDER_MAX_AT_ZERO 0x40

struct clk_gate {
	struct clk_hw hw;
	void __iomem *reg;
	u8 bit_idx;
	u8 flags;
	spinlock_t *lock;
};

#define CLK_GATE_SET_TO_DISABLE 0x01
#define CLK_GATE_HIWORD_MASK 0x02

struct clk_mux {
	struct clk_hw hw;
	void __iomem *reg;
	const u32 *table;
	u32 mask;
	u8 shift;
	u8 flags;
	spinlock_t *lock;
};

#define CLK_MUX_INDEX_ONE 0x01
#define CLK_MUX_INDEX_BIT 0x02
#define CLK_MUX_HIWORD_MASK 0x04
#define CLK_MUX_READ_ONLY 0x08
#define CLK_MUX_ROUND_CLOSEST 0x10

struct clk_fixed_rate {
	struct clk_hw hw;
	unsigned long fixed_rate;
	unsigned long fixed_accuracy;
	u8 flags;
};

struct clk_fixed_factor {
	struct clk_hw hw;
	unsigned int mult;
	unsigned int div;
};

struct clk_composite {
	struct clk_hw hw;
	struct clk_ops ops;
	struct clk_hw *mux_hw;
	struct clk_hw *rate_hw;
	struct clk_hw *gate_hw;
	const struct clk_ops *mux_ops;
	const struct clk_ops *rate_ops;
	const struct clk_ops *gate_ops;
};

struct clk_fractional_divider {
	struct clk_hw hw;
	void __iomem *reg;
	u8 mshift;
	u8 mwidth;
	u32 mmask;
	u8 nshift;
	u8 nwidth;
	u32 nmask;
	u8 flags;
	void (*approximation)(struct clk_hw *hw, unsigned long rate, unsigned long *parent_rate,
			      unsigned long *m, unsigned long *n);
	spinlock_t *lock;
};

struct clk_multiplier {
	struct clk_hw hw;
	void __iomem *reg;
	u8 shift;
	u8 width;
	u8 flags;
	spinlock_t *lock;
};

#define CLK_MULTIPLIER_ZERO_BYPASS 0x01
#define CLK_MULTIPLIER_ROUND_CLOSEST 0x02

struct clk_gpio {
	struct clk_hw hw;
	struct gpio_desc *gpiod;
};

#define to_clk_divider(_hw) container_of(_hw, struct clk_divider, hw)
#define to_clk_gate(_hw) container_of(_hw, struct clk_gate, hw)
#define to_clk_mux(_hw) container_of(_hw, struct clk_mux, hw)
#define to_clk_fixed_rate(_hw) container_of(_hw, struct clk_fixed_rate, hw)
#define to_clk_fixed_factor(_hw) container_of(_hw, struct clk_fixed_factor, hw)
#define to_clk_composite(_hw) container_of(_hw, struct clk_composite, hw)
#define to_clk_fd(_hw) container_of(_hw, struct clk_fractional_divider, hw)
#define to_clk_multiplier(_hw) container_of(_hw, struct clk_multiplier, hw)
#define to_clk_gpio(_hw) container_of(_hw, struct clk_gpio, hw)

/* The generic types' register accesses: 32-bit, CPU byte order, ordered MMIO. */
static inline u32 clk_readl(void __iomem *reg)
{
	return readl(reg);
}

static inline void clk_writel(u32 val, void __iomem *reg)
{
	writel(val, reg);
}

__BEGIN_DECLS

extern const struct clk_ops clk_divider_ops;
extern const struct clk_ops clk_divider_ro_ops;
extern const struct clk_ops clk_gate_ops;
extern const struct clk_ops clk_mux_ops;
extern const struct clk_ops clk_mux_ro_ops;
extern const struct clk_ops clk_fixed_rate_ops;
extern const struct clk_ops clk_fixed_factor_ops;
extern const struct clk_ops clk_fractional_divider_ops;
extern const struct clk_ops clk_multiplier_ops;
extern const struct clk_ops clk_gpio_gate_ops;
extern const struct clk_ops clk_gpio_mux_ops;

/* ---- registration (process context; takes the prepare lock) ---- */

/* The registration handle, or -ENOMEM, -EINVAL (ops), -EEXIST (name) as an error pointer. */
[[nodiscard]] struct clk *clk_register(struct device *dev, struct clk_hw *hw);
[[nodiscard]] int clk_hw_register(struct device *dev, struct clk_hw *hw);
[[nodiscard]] struct clk *devm_clk_register(struct device *dev, struct clk_hw *hw);
[[nodiscard]] int devm_clk_hw_register(struct device *dev, struct clk_hw *hw);
void clk_unregister(struct clk *clk);
void clk_hw_unregister(struct clk_hw *hw);
void devm_clk_unregister(struct device *dev, struct clk *clk);
void devm_clk_hw_unregister(struct device *dev, struct clk_hw *hw);

/* ---- reads for providers (prepare lock held or tree static) ---- */

struct clk *__clk_lookup(const char *name);
const char *__clk_get_name(const struct clk *clk);
const char *clk_hw_get_name(const struct clk_hw *hw);
struct clk_hw *__clk_get_hw(struct clk *clk);
unsigned int clk_hw_get_num_parents(const struct clk_hw *hw);
struct clk_hw *clk_hw_get_parent(const struct clk_hw *hw);
struct clk_hw *clk_hw_get_parent_by_index(const struct clk_hw *hw, unsigned int index);
unsigned long __clk_get_flags(struct clk *clk);
unsigned long clk_hw_get_flags(const struct clk_hw *hw);
unsigned long clk_hw_get_rate(const struct clk_hw *hw);
bool clk_hw_is_prepared(const struct clk_hw *hw);
bool clk_hw_is_enabled(const struct clk_hw *hw);
bool clk_hw_rate_is_protected(const struct clk_hw *hw);
void clk_hw_set_rate_range(struct clk_hw *hw, unsigned long min_rate, unsigned long max_rate);
/* Rounds rate on hw within its combined range; 0 when rounding fails. */
unsigned long clk_hw_round_rate(struct clk_hw *hw, unsigned long rate);
int __clk_determine_rate(struct clk_hw *hw, struct clk_rate_request *req);
int __clk_mux_determine_rate(struct clk_hw *hw, struct clk_rate_request *req);
int __clk_mux_determine_rate_closest(struct clk_hw *hw, struct clk_rate_request *req);
int clk_mux_determine_rate_flags(struct clk_hw *hw, struct clk_rate_request *req,
				 unsigned long flags);
/* For hardware that switched parent by itself. */
void clk_hw_reparent(struct clk_hw *hw, struct clk_hw *new_parent);

/* ---- device-tree providers ---- */

[[nodiscard]] int of_clk_add_provider(struct device_node *np,
				      struct clk *(*clk_src_get)(struct of_phandle_args *args, void *data),
				      void *data);
[[nodiscard]] int of_clk_add_hw_provider(struct device_node *np,
					 struct clk_hw *(*get)(struct of_phandle_args *clkspec, void *data),
					 void *data);
[[nodiscard]] int devm_of_clk_add_hw_provider(struct device *dev,
					      struct clk_hw *(*get)(struct of_phandle_args *clkspec, void *data),
					      void *data);
void of_clk_del_provider(struct device_node *np);
void devm_of_clk_del_provider(struct device *dev);
struct clk *of_clk_src_simple_get(struct of_phandle_args *clkspec, void *data);
struct clk_hw *of_clk_hw_simple_get(struct of_phandle_args *clkspec, void *data);
struct clk *of_clk_src_onecell_get(struct of_phandle_args *clkspec, void *data);
struct clk_hw *of_clk_hw_onecell_get(struct of_phandle_args *clkspec, void *data);
[[nodiscard]] struct clk *of_clk_get_from_provider(struct of_phandle_args *clkspec);
const char *of_clk_get_parent_name(struct device_node *np, int index);
int of_clk_parent_fill(struct device_node *np, const char **parents, unsigned int size);
int of_clk_detect_critical(struct device_node *np, int index, unsigned long *flags);

/* ---- divider ---- */

unsigned long divider_recalc_rate(struct clk_hw *hw, unsigned long parent_rate, unsigned int val,
				  const struct clk_div_table *table, unsigned long flags,
				  unsigned long width);
long divider_round_rate_parent(struct clk_hw *hw, struct clk_hw *parent, unsigned long rate,
			       unsigned long *prate, const struct clk_div_table *table, u8 width,
			       unsigned long flags);
long divider_round_rate(struct clk_hw *hw, unsigned long rate, unsigned long *prate,
			const struct clk_div_table *table, u8 width, unsigned long flags);
long divider_ro_round_rate_parent(struct clk_hw *hw, struct clk_hw *parent, unsigned long rate,
				  unsigned long *prate, const struct clk_div_table *table, u8 width,
				  unsigned long flags, unsigned int val);
long divider_ro_round_rate(struct clk_hw *hw, unsigned long rate, unsigned long *prate,
			   const struct clk_div_table *table, u8 width, unsigned long flags,
			   unsigned int val);
/* The field value for an exact divisor, or -EINVAL. */
int divider_get_val(unsigned long rate, unsigned long parent_rate, const struct clk_div_table *table,
		    u8 width, unsigned long flags);
struct clk_hw *clk_hw_register_divider(struct device *dev, const char *name, const char *parent_name,
				       unsigned long flags, void __iomem *reg, u8 shift, u8 width,
				       u8 clk_divider_flags, spinlock_t *lock);
struct clk *clk_register_divider(struct device *dev, const char *name, const char *parent_name,
				 unsigned long flags, void __iomem *reg, u8 shift, u8 width,
				 u8 clk_divider_flags, spinlock_t *lock);
struct clk_hw *clk_hw_register_divider_table(struct device *dev, const char *name,
					     const char *parent_name, unsigned long flags,
					     void __iomem *reg, u8 shift, u8 width, u8 clk_divider_flags,
					     const struct clk_div_table *table, spinlock_t *lock);
struct clk *clk_register_divider_table(struct device *dev, const char *name, const char *parent_name,
				       unsigned long flags, void __iomem *reg, u8 shift, u8 width,
				       u8 clk_divider_flags, const struct clk_div_table *table,
				       spinlock_t *lock);
void clk_unregister_divider(struct clk *clk);
void clk_hw_unregister_divider(struct clk_hw *hw);

/* ---- gate ---- */

int clk_gate_is_enabled(struct clk_hw *hw);
struct clk_hw *clk_hw_register_gate(struct device *dev, const char *name, const char *parent_name,
				    unsigned long flags, void __iomem *reg, u8 bit_idx,
				    u8 clk_gate_flags, spinlock_t *lock);
struct clk *clk_register_gate(struct device *dev, const char *name, const char *parent_name,
			      unsigned long flags, void __iomem *reg, u8 bit_idx, u8 clk_gate_flags,
			      spinlock_t *lock);
void clk_unregister_gate(struct clk *clk);
void clk_hw_unregister_gate(struct clk_hw *hw);

/* ---- mux ---- */

unsigned int clk_mux_index_to_val(const u32 *table, unsigned int flags, u8 index);
int clk_mux_val_to_index(struct clk_hw *hw, const u32 *table, unsigned int flags, unsigned int val);
struct clk_hw *clk_hw_register_mux_table(struct device *dev, const char *name,
					 const char *const *parent_names, u8 num_parents,
					 unsigned long flags, void __iomem *reg, u8 shift, u32 mask,
					 u8 clk_mux_flags, const u32 *table, spinlock_t *lock);
struct clk *clk_register_mux_table(struct device *dev, const char *name,
				   const char *const *parent_names, u8 num_parents, unsigned long flags,
				   void __iomem *reg, u8 shift, u32 mask, u8 clk_mux_flags,
				   const u32 *table, spinlock_t *lock);
struct clk_hw *clk_hw_register_mux(struct device *dev, const char *name,
				   const char *const *parent_names, u8 num_parents, unsigned long flags,
				   void __iomem *reg, u8 shift, u8 width, u8 clk_mux_flags,
				   spinlock_t *lock);
struct clk *clk_register_mux(struct device *dev, const char *name, const char *const *parent_names,
			     u8 num_parents, unsigned long flags, void __iomem *reg, u8 shift, u8 width,
			     u8 clk_mux_flags, spinlock_t *lock);
void clk_unregister_mux(struct clk *clk);
void clk_hw_unregister_mux(struct clk_hw *hw);

/* ---- fixed rate and fixed factor ---- */

struct clk_hw *clk_hw_register_fixed_rate_with_accuracy(struct device *dev, const char *name,
							const char *parent_name, unsigned long flags,
							unsigned long fixed_rate,
							unsigned long fixed_accuracy);
struct clk *clk_register_fixed_rate_with_accuracy(struct device *dev, const char *name,
						  const char *parent_name, unsigned long flags,
						  unsigned long fixed_rate, unsigned long fixed_accuracy);
struct clk_hw *clk_hw_register_fixed_rate(struct device *dev, const char *name,
					  const char *parent_name, unsigned long flags,
					  unsigned long fixed_rate);
struct clk *clk_register_fixed_rate(struct device *dev, const char *name, const char *parent_name,
				    unsigned long flags, unsigned long fixed_rate);
void clk_unregister_fixed_rate(struct clk *clk);
void clk_hw_unregister_fixed_rate(struct clk_hw *hw);
int of_fixed_clk_setup(struct device_node *np);
struct clk_hw *clk_hw_register_fixed_factor(struct device *dev, const char *name,
					    const char *parent_name, unsigned long flags,
					    unsigned int mult, unsigned int div);
struct clk *clk_register_fixed_factor(struct device *dev, const char *name, const char *parent_name,
				      unsigned long flags, unsigned int mult, unsigned int div);
void clk_unregister_fixed_factor(struct clk *clk);
void clk_hw_unregister_fixed_factor(struct clk_hw *hw);
int of_fixed_factor_clk_setup(struct device_node *np);

/* ---- composite ---- */

struct clk_hw *clk_hw_register_composite(struct device *dev, const char *name,
					 const char *const *parent_names, int num_parents,
					 struct clk_hw *mux_hw, const struct clk_ops *mux_ops,
					 struct clk_hw *rate_hw, const struct clk_ops *rate_ops,
					 struct clk_hw *gate_hw, const struct clk_ops *gate_ops,
					 unsigned long flags);
struct clk *clk_register_composite(struct device *dev, const char *name,
				   const char *const *parent_names, int num_parents,
				   struct clk_hw *mux_hw, const struct clk_ops *mux_ops,
				   struct clk_hw *rate_hw, const struct clk_ops *rate_ops,
				   struct clk_hw *gate_hw, const struct clk_ops *gate_ops,
				   unsigned long flags);
void clk_unregister_composite(struct clk *clk);

/* ---- fractional divider and multiplier ---- */

struct clk_hw *clk_hw_register_fractional_divider(struct device *dev, const char *name,
						  const char *parent_name, unsigned long flags,
						  void __iomem *reg, u8 mshift, u8 mwidth, u8 nshift,
						  u8 nwidth, u8 clk_divider_flags, spinlock_t *lock);
struct clk *clk_register_fractional_divider(struct device *dev, const char *name,
					    const char *parent_name, unsigned long flags,
					    void __iomem *reg, u8 mshift, u8 mwidth, u8 nshift,
					    u8 nwidth, u8 clk_divider_flags, spinlock_t *lock);
void clk_hw_unregister_fractional_divider(struct clk_hw *hw);

/* ---- GPIO-controlled ---- */

struct clk_hw *clk_hw_register_gpio_gate(struct device *dev, const char *name,
					 const char *parent_name, struct gpio_desc *gpiod,
					 unsigned long flags);
struct clk *clk_register_gpio_gate(struct device *dev, const char *name, const char *parent_name,
				   struct gpio_desc *gpiod, unsigned long flags);
struct clk_hw *clk_hw_register_gpio_mux(struct device *dev, const char *name,
					const char *const *parent_names, u8 num_parents,
					struct gpio_desc *gpiod, unsigned long flags);
struct clk *clk_register_gpio_mux(struct device *dev, const char *name,
				  const char *const *parent_names, u8 num_parents,
				  struct gpio_desc *gpiod, unsigned long flags);

__END_DECLS

#endif /* _NORVA_CLK_PROVIDER_H */
