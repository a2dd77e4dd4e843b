// The diagnostics code and its test glue (diag_kside.cpp) as the tests call
// them; view_check.cpp compiles the kernel's calls after its own headers.
#ifndef NORVA_TESTS_DIAG_HOST_H
#define NORVA_TESTS_DIAG_HOST_H

#ifndef NORVA_VIEW_CHECK
#include <cstdint>
#include <string>

#include "host.h"
#endif
#include "view/host_types.h"

struct pt_regs;
extern "C" {
bool nmi_cpu_backtrace(struct pt_regs *regs);
void show_mem(unsigned int filter, nodemask_t *nodemask);
int stmp_reset_block(void *reset_addr);
void *ioremap(uint64_t phys, size_t size);
void iounmap(volatile void *addr);

extern unsigned long test_idle_start, test_idle_end;
extern unsigned long test_udelay_us, test_watchdog_touches;
bool test_backtrace_as_cpu(int cpu, unsigned long pc, bool with_regs);
void test_trigger(const unsigned long *mask, bool exclude_self, void (*raise)(unsigned long *mask));
void test_zone(int idx, unsigned long present, unsigned long managed, const unsigned long *nr_free);
int test_max_order(void);
extern unsigned long totalcma_pages;
}

#ifndef NORVA_VIEW_CHECK
inline size_t count_of(const std::string &text, const std::string &what)
{
	size_t n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		n++;
	return n;
}
#endif

#endif
