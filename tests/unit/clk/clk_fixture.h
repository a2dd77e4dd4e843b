// The clock tests' C entry points (clk_kside.cpp), in plain C types so the
// host test and the kernel side share them.
#ifndef NORVA_TESTS_UNIT_CLK_FIXTURE_H
#define NORVA_TESTS_UNIT_CLK_FIXTURE_H

struct clk;
struct clk_hw;
struct ks_clk;
struct ks_nb;

#ifdef __cplusplus
extern "C" {
#endif

/* Kernel consumer calls the tests make directly. */
int clk_prepare(struct clk *clk);
void clk_unprepare(struct clk *clk);
int clk_enable(struct clk *clk);
void clk_disable(struct clk *clk);
unsigned long clk_get_rate(struct clk *clk);
long clk_round_rate(struct clk *clk, unsigned long rate);
int clk_set_rate(struct clk *clk, unsigned long rate);
int clk_set_rate_exclusive(struct clk *clk, unsigned long rate);
int clk_rate_exclusive_get(struct clk *clk);
void clk_rate_exclusive_put(struct clk *clk);
int clk_set_rate_range(struct clk *clk, unsigned long min, unsigned long max);
int clk_set_parent(struct clk *clk, struct clk *parent);
int clk_set_phase(struct clk *clk, int degrees);
int clk_get_phase(struct clk *clk);
int clk_set_duty_cycle(struct clk *clk, unsigned int num, unsigned int den);
int clk_get_scaled_duty_cycle(struct clk *clk, unsigned int scale);
void clk_put(struct clk *clk);

/* The recording provider: parents is a comma-separated list ("" for a root). */
const char *ks_calls(void);
void ks_calls_clear(void);
struct ks_clk *ks_new(const char *name, const char *parents, unsigned long rate_or_div,
		      unsigned long flags, int pass_through);
int ks_err(struct ks_clk *k);
struct clk *ks_handle(struct ks_clk *k);
struct clk *clk_hw_get_clk_for_test(struct clk_hw *hw);
void ks_free(struct ks_clk *k);
void ks_set_fail_enable(struct ks_clk *k, int v);
void ks_set_fail_set_rate(struct ks_clk *k, int v);
void ks_set_hw_on(struct ks_clk *k, int v);
int ks_hw_on(struct ks_clk *k);
unsigned int ks_prepare_count(struct ks_clk *k);
unsigned int ks_enable_count(struct ks_clk *k);
unsigned int ks_protect_count(struct ks_clk *k);
int ks_orphan(struct ks_clk *k);
const char *ks_parent_name(struct ks_clk *k);
unsigned long ks_rate(struct ks_clk *k);
int ks_phase(struct ks_clk *k);
void ks_disable_unused(void);
struct ks_nb *ks_subscribe(struct clk *clk, const char *name, unsigned long veto_event);
void ks_unsubscribe(struct clk *clk, struct ks_nb *r);

/* Register types over ks_reg. */
extern unsigned int ks_reg;
struct clk_hw *ks_divider(const char *parent, unsigned long flags, unsigned char shift,
			  unsigned char width, unsigned char div_flags, int table);
struct clk_hw *ks_gate(unsigned char bit, unsigned char gate_flags);
struct clk_hw *ks_mux(const char *parents, unsigned char nparents, unsigned char shift,
		      unsigned int mask, unsigned char mux_flags, unsigned long flags, int use_table);
struct clk_hw *ks_composite_mux_div(const char *parents, unsigned char nparents,
				    unsigned char width, int with_gate);
int ks_composite_bad_mux(void);
struct clk_hw *ks_fd(const char *parent, unsigned long flags, unsigned char mshift,
		     unsigned char mwidth, unsigned char nshift, unsigned char nwidth);
struct clk_hw *ks_multiplier(const char *parent, unsigned long flags, unsigned char width,
			     unsigned char mult_flags);
struct clk_hw *ks_fixed(const char *name, unsigned long rate);
struct clk_hw *ks_factor(const char *name, const char *parent, unsigned long flags,
			 unsigned int mult, unsigned int div);
int ks_hw_err(struct clk_hw *hw);
struct clk *ks_hw_clk(struct clk_hw *hw);
const char *ks_hw_parent_name(struct clk_hw *hw);
int ks_hw_orphan(struct clk_hw *hw);
unsigned long ks_hw_rate(struct clk_hw *hw);
int ks_hw_enabled(struct clk_hw *hw);
/* Unregisters and frees a clock of the given type: 'd' 'g' 'm' 'f' 'r' (fixed rate) 'x' (factor) 'c' 'u'. */
void ks_hw_free(struct clk_hw *hw, char kind);

#ifdef __cplusplus
}
#endif

#endif

#ifdef __cplusplus
extern "C" {
#endif
extern unsigned int ks_icst_regs[16];
int ks_icst_unlocked_writes(void);
void ks_icst_vco(int is307, unsigned long ref, unsigned long freq, unsigned int *v, unsigned int *r,
		 unsigned int *s, unsigned long *hz);
/* An ICST clock of control type ctype over ks_icst_regs (VCO at 0, lock at 4). */
struct clk *ks_icst_clk(int ctype, const char *parent);
void ks_icst_free(struct clk *clk);
#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
extern "C" {
#endif
/* GPIO clocks over one line (its physical level, and whether it is active low). */
int ks_gpio_line(void);
void ks_gpio_set_line(int v, int active_low);
struct clk_hw *ks_gpio_gate(const char *parent);
struct clk_hw *ks_gpio_mux(const char *parents, unsigned char nparents);
void ks_gpio_free(struct clk_hw *hw);
#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
extern "C" {
#endif
struct clk_lookup;
struct clk_lookup *ks_clkdev(struct clk_hw *hw, const char *con_id, const char *dev_id);
const char *ks_lookup(const char *dev_id, const char *con_id);
void ks_clkdev_drop(struct clk_lookup *cl);
int ks_bulk_enable(struct clk *a, struct clk *b, struct clk *c);
#ifdef __cplusplus
}
#endif
