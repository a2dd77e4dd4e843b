// Which system call a task is in, from its saved registers.
#include <gtest/gtest.h>

#include <cerrno>

struct task_struct;
extern "C" {
int task_current_syscall(task_struct *target, long *callno, unsigned long args[6],
			 unsigned int maxargs, unsigned long *sp, unsigned long *pc);
task_struct *host_task_in_syscall(long state, int nr, const unsigned long regs[9]);
void host_task_drop_stack(task_struct *t);
void host_set_current(task_struct *t);
void host_switch_counts(unsigned long first, unsigned long second);
int host_waits(void);
}

namespace {

constexpr long kInterruptible = 1;
const unsigned long kRegs[9] = {0xAAAA /* r0: the result */, 11, 22, 33, 44, 55,
				0xBEFFF000 /* sp */, 0x10074 /* pc */, 0x1234 /* ORIG_r0 */};

TEST(TaskCurrentSyscall, ReadsTheSavedRegisters)
{
	task_struct *t = host_task_in_syscall(kInterruptible, 3, kRegs);
	long nr = 0;
	unsigned long args[6] = {}, sp = 0, pc = 0;
	host_switch_counts(7, 7);
	EXPECT_EQ(task_current_syscall(t, &nr, args, 6, &sp, &pc), 0);
	EXPECT_EQ(host_waits(), 2) << "waited before and after";
	EXPECT_EQ(nr, 3);
	EXPECT_EQ(args[0], 0x1234u) << "the entry copy of r0";
	for (int k = 1; k < 6; k++)
		EXPECT_EQ(args[k], kRegs[k]);
	EXPECT_EQ(sp, 0xBEFFF000u);
	EXPECT_EQ(pc, 0x10074u);

	unsigned long two[6] = {};
	host_switch_counts(7, 7);
	EXPECT_EQ(task_current_syscall(t, &nr, two, 2, &sp, &pc), 0);
	EXPECT_EQ(two[1], 11u);
	EXPECT_EQ(two[2], 0u) << "only maxargs arguments";
	EXPECT_EQ(task_current_syscall(t, &nr, args, 7, &sp, &pc), -EINVAL);
}

TEST(TaskCurrentSyscall, RacesGiveEagain)
{
	task_struct *t = host_task_in_syscall(kInterruptible, 3, kRegs);
	long nr;
	unsigned long args[6], sp, pc;
	host_switch_counts(7, 8);
	EXPECT_EQ(task_current_syscall(t, &nr, args, 6, &sp, &pc), -EAGAIN) << "ran in between";
	host_switch_counts(0, 0);
	EXPECT_EQ(task_current_syscall(t, &nr, args, 6, &sp, &pc), -EAGAIN) << "never left its CPU";
	task_struct *running = host_task_in_syscall(0, 3, kRegs);
	host_switch_counts(7, 7);
	EXPECT_EQ(task_current_syscall(running, &nr, args, 6, &sp, &pc), -EAGAIN);
	EXPECT_EQ(host_waits(), 0) << "a running task is not waited for";
}

TEST(TaskCurrentSyscall, NoStackAndNoSyscall)
{
	task_struct *t = host_task_in_syscall(kInterruptible, -1, kRegs);
	long nr = 0;
	unsigned long args[6] = {}, sp, pc;
	host_switch_counts(1, 1);
	EXPECT_EQ(task_current_syscall(t, &nr, args, 6, &sp, &pc), 0);
	EXPECT_EQ(nr, -1);
	EXPECT_EQ(args[0], 0u) << "no arguments outside a call";
	host_task_drop_stack(t);
	host_switch_counts(1, 1);
	EXPECT_EQ(task_current_syscall(t, &nr, args, 6, &sp, &pc), 0);
	EXPECT_EQ(nr, -1);
	EXPECT_EQ(sp, 0u);
	EXPECT_EQ(pc, 0u);

	// The caller itself is read without waiting, even while running.
	t = host_task_in_syscall(0, 120, kRegs);
	host_set_current(t);
	host_switch_counts(1, 2);
	EXPECT_EQ(task_current_syscall(t, &nr, args, 1, &sp, &pc), 0);
	EXPECT_EQ(nr, 120);
	EXPECT_EQ(host_waits(), 0);
	host_set_current(nullptr);
}

} // namespace
