// SPDX-License-Identifier: GPL-2.0
// The machine around the alignment fixup: byte accesses to the test's own
// memory with one range that faults (the user forms counted apart), the
// current task, and recorders for the signal, the bad-area path, the fault
// hook and the register dump the fixup calls.
#include <norva/errno.h>
#include <norva/sched.h>
#include <norva/seq_file.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <asm/alignment.h>
#include <asm/fault.h>
#include <asm/system_info.h>
#include <asm/thread_info.h>

extern "C" {

unsigned long host_cr;
union thread_union init_thread_union __aligned(THREAD_SIZE);
unsigned long cr_alignment;

static unsigned long fault_lo, fault_hi;
static unsigned int user_accesses;
static int arch = CPU_ARCH_ARMv7;
static struct task_struct task;
static int signo, sicode, bad_areas, hooks[64], regs_dumps;
static unsigned long siaddr, bad_area_addr;

void fixture_fault_range(unsigned long lo, unsigned long hi)
{
	fault_lo = lo;
	fault_hi = hi;
}

void fixture_reset(int cpu_arch)
{
	arch = cpu_arch;
	fault_lo = fault_hi = 0;
	user_accesses = 0;
	signo = sicode = bad_areas = regs_dumps = 0;
	siaddr = bad_area_addr = 0;
	memset(hooks, 0, sizeof(hooks));
	strcpy(task.comm, "aligner");
	task.pid = 42;
}

unsigned int fixture_user_accesses(void) { return user_accesses; }
int fixture_signal(int *code, unsigned long *addr)
{
	*code = sicode;
	*addr = siaddr;
	return signo;
}
int fixture_bad_areas(unsigned long *addr)
{
	*addr = bad_area_addr;
	return bad_areas;
}
int fixture_hooked(int nr) { return hooks[nr]; }
int fixture_regs_dumps(void) { return regs_dumps; }

/* The proc file's text into buf: its length. */
size_t fixture_proc_show(char *buf, size_t size)
{
	struct seq_file m;

	memset(&m, 0, sizeof(m));
	m.buf = buf;
	m.size = size;
	alignment_proc_show(&m, nullptr);
	return m.count;
}

static bool faults(unsigned long addr) { return addr >= fault_lo && addr < fault_hi; }

int ai_load_byte(unsigned long addr, u8 *val)
{
	if (faults(addr))
		return -EFAULT;
	*val = *(volatile u8 *)addr;
	return 0;
}
int ai_store_byte(unsigned long addr, u8 val)
{
	if (faults(addr))
		return -EFAULT;
	*(volatile u8 *)addr = val;
	return 0;
}
int ai_load_byte_user(unsigned long addr, u8 *val)
{
	user_accesses++;
	return ai_load_byte(addr, val);
}
int ai_store_byte_user(unsigned long addr, u8 val)
{
	user_accesses++;
	return ai_store_byte(addr, val);
}

int cpu_architecture(void) { return arch; }
struct task_struct *get_current(void) { return &task; }

int force_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *t)
{
	signo = sig;
	sicode = info->si_code;
	siaddr = (unsigned long)info->si_addr;
	return 0;
}

int do_bad_area(unsigned long addr, unsigned int fsr, struct pt_regs *regs)
{
	bad_areas++;
	bad_area_addr = addr;
	return 0;
}

void hook_fault_code(int nr, fault_fn_t fn, int sig, int code, const char *name)
{
	if (fn == do_alignment && sig == SIGBUS && code == BUS_ADRALN &&
	    !strcmp(name, "alignment exception"))
		hooks[nr]++;
}

void show_regs(struct pt_regs *regs) { regs_dumps++; }

} /* extern "C" */
