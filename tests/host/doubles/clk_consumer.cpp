// Clock consumers in host tests without the clock core: the tests' device
// trees describe no clock providers, so every lookup finds none (-ENOENT);
// the calls on the null clock succeed and report a rate of 0, as the core's do.
struct clk;
struct device_node;
struct of_device_id;

#define NO_CLOCK ((struct clk *)(long)-2 /* -ENOENT */)

extern "C" {
__attribute__((weak)) struct clk *clk_get_sys(const char *dev_id, const char *con_id)
{
	return NO_CLOCK;
}
__attribute__((weak)) struct clk *of_clk_get(struct device_node *np, int index)
{
	return NO_CLOCK;
}
__attribute__((weak)) struct clk *of_clk_get_by_name(struct device_node *np, const char *name)
{
	return NO_CLOCK;
}
__attribute__((weak)) int of_clk_get_parent_count(struct device_node *np)
{
	return 0;
}
__attribute__((weak)) void of_clk_init(const struct of_device_id *matches) {}
__attribute__((weak)) void clk_put(struct clk *clk) {}
__attribute__((weak)) int clk_prepare(struct clk *clk)
{
	return 0;
}
__attribute__((weak)) void clk_unprepare(struct clk *clk) {}
__attribute__((weak)) int clk_enable(struct clk *clk)
{
	return 0;
}
__attribute__((weak)) void clk_disable(struct clk *clk) {}
__attribute__((weak)) bool __clk_is_prepared(struct clk *clk)
{
	return false;
}
__attribute__((weak)) bool __clk_is_enabled(struct clk *clk)
{
	return false;
}
__attribute__((weak)) unsigned long clk_get_rate(struct clk *clk)
{
	return 0;
}
}
