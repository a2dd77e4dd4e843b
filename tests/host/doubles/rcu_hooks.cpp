// The scheduler's, idle loop's and tick's reports to RCU in host tests that
// link them without the grace-period machinery: with no grace periods to
// end (the RCU double ends them on request), there is nothing to report.
extern "C" {
__attribute__((weak)) void rcu_note_context_switch(bool preempt) {}
__attribute__((weak)) void rcu_all_qs(void) {}
__attribute__((weak)) void rcu_bh_qs(void) {}
__attribute__((weak)) void rcu_check_callbacks(int user) {}
__attribute__((weak)) int rcu_needs_cpu(unsigned long long basem, unsigned long long *nextevt)
{
	*nextevt = 0x7fffffffffffffffULL; /* no event of RCU's own */
	return 0;
}
__attribute__((weak)) void rcu_idle_enter(void) {}
__attribute__((weak)) void rcu_idle_exit(void) {}
__attribute__((weak)) void rcu_irq_enter(void) {}
__attribute__((weak)) void rcu_irq_exit(void) {}
}
