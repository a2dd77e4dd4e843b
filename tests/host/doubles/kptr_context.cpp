// What %pK asks about the caller, set by host tests: whether it runs in
// interrupt context and whether its task may see kernel pointers.
static bool host_in_interrupt;
static bool host_may_see;

void host_kptr_context(bool in_interrupt, bool may_see)
{
	host_in_interrupt = in_interrupt;
	host_may_see = may_see;
}

extern "C" bool kptr_in_interrupt(void)
{
	return host_in_interrupt;
}

extern "C" bool kptr_current_may_see(void)
{
	return host_may_see;
}
