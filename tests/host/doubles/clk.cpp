// Clocks for host tests: a clock is its name.
struct clk {
	const char *name;
};

extern "C" const char *__clk_get_name(const struct clk *clk)
{
	return clk ? clk->name : nullptr;
}
