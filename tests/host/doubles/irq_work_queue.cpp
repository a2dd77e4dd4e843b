// Interrupt work sent to another CPU, for host tests that link a sender
// (the scheduler's slice tick) without the interrupt-work code: nothing
// is sent there, so a send is a test fault.
#include <cstdio>
#include <cstdlib>

extern "C" bool irq_work_queue_on(void *work, int cpu)
{
	std::fprintf(stderr, "irq_work_queue_on: no interrupt work runs in this test\n");
	std::abort();
}
