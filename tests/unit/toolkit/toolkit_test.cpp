// The kernel C++ helpers: every guard form takes its lock with the right
// interrupt and bottom-half state and restores it at the end of the scope,
// on every return path; scope_exit undoes exactly the steps done, in reverse;
// container_of finds the owner through any member; the flag operators of
// an opted-in enum compute the plain bit operations on its fixed values.
#include <gtest/gtest.h>

#include <vector>

extern "C" {
unsigned int tk_guard(int kind, int form, bool irqs_off_before);
int tk_guard_paths(int path);
int tk_mutex_guard(void);
int tk_scope_exit(int n, int fail_at, int *undone, int *nundone);
int tk_container_of(void);
unsigned int tk_flags_op(unsigned int raw, int op, unsigned int other);
int tk_flags_has(unsigned int raw, unsigned int other);
}

namespace {

enum { HELD = 1, IRQ_OFF = 2, BH_OFF = 4, FREE = 8, IRQ_AFTER = 16, BH_AFTER = 32 };
enum { PLAIN, IRQ, IRQSAVE, BH };
const char *const kinds[] = {"spinlock_t", "raw_spinlock_t", "rwlock_t write", "rwlock_t read"};

TEST(Guard, EachFormHoldsTheLockAndRestoresTheCpuState)
{
	const struct {
		int form;
		bool off_before;
		unsigned int want;
	} cases[] = {
		{PLAIN, false, HELD | FREE},
		{PLAIN, true, HELD | IRQ_OFF | FREE | IRQ_AFTER},
		{IRQ, false, HELD | IRQ_OFF | FREE},
		{IRQ, true, HELD | IRQ_OFF | FREE}, /* the _irq form unmasks at the end */
		{IRQSAVE, false, HELD | IRQ_OFF | FREE},
		{IRQSAVE, true, HELD | IRQ_OFF | FREE | IRQ_AFTER}, /* restored, still masked */
		{BH, false, HELD | BH_OFF | FREE},
	};
	for (int kind = 0; kind < 4; kind++)
		for (const auto &c : cases)
			EXPECT_EQ(tk_guard(kind, c.form, c.off_before), c.want)
				<< kinds[kind] << " form " << c.form << " masked before " << c.off_before;
}

TEST(Guard, EveryReturnPathReleasesOnce)
{
	EXPECT_EQ(tk_guard_paths(0), 10);
	EXPECT_EQ(tk_guard_paths(1), 11) << "unlock() ends the section, the scope end does nothing more";
	EXPECT_EQ(tk_guard_paths(2), 12);
}

TEST(Guard, MutexFormLocksThenUnlocks)
{
	EXPECT_EQ(tk_mutex_guard(), 12);
}

TEST(ScopeExit, UndoesTheDoneStepsInReverseOrReleasesAll)
{
	const struct {
		int fail_at;
		std::vector<int> undone;
	} cases[] = {
		{0, {0}},
		{1, {1, 0}},
		{2, {2, 1, 0}},
		{-1, {}},
	};
	for (const auto &c : cases) {
		int undone[3] = {-1, -1, -1}, n = -1;
		EXPECT_EQ(tk_scope_exit(3, c.fail_at, undone, &n), c.fail_at < 0 ? 0 : -1);
		EXPECT_EQ(std::vector<int>(undone, undone + n), c.undone) << "failing at " << c.fail_at;
	}
}

TEST(ContainerOf, FindsTheOwnerThroughEachMember)
{
	EXPECT_EQ(tk_container_of(), 1);
}

TEST(EnumFlags, OperatorsComputeTheBitOperations)
{
	const unsigned int a = 0x1, b = 0x800, c = 0x80000;
	const struct {
		unsigned int raw;
		int op;
		unsigned int other, want;
	} cases[] = {
		{a, 0, c, a | c},         {a | b, 1, b | c, b},  {a | b, 2, b | c, a | c},
		{b, 3, 0, ~b},            {0, 4, b, b},          {a | b | c, 5, a | c, a | c},
		{a | c, 6, a, c},
	};
	for (const auto &t : cases)
		EXPECT_EQ(tk_flags_op(t.raw, t.op, t.other), t.want) << "op " << t.op;

	EXPECT_EQ(tk_flags_has(a | b, a | b), 3);
	EXPECT_EQ(tk_flags_has(a | b, a | c), 2) << "one of two: any, not all";
	EXPECT_EQ(tk_flags_has(b, a | c), 0);
	EXPECT_EQ(tk_flags_has(b, 0), 1) << "the empty set is in every set";
}

} // namespace
