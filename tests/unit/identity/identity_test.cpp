// The identity calls: set*uid and set*gid transitions with and without
// privilege (which IDs each call may set and what it leaves), setfsuid's
// old-value result, the 16-bit calls' overflow ID and their -1 spelling,
// supplementary groups, the process-limit mark; and prlimit64's infinity
// conversion, sysinfo's mem_unit, times' error range and the old-style
// release text.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "identity_view.h"

namespace {

constexpr unsigned kNone = 0xffffffffu;

iv_ids ids(unsigned r, unsigned e, unsigned s, unsigned fs)
{
	return iv_ids{r, e, s, fs, r, e, s, fs};
}

class Identity : public ::testing::Test {
protected:
	void SetUp() override { iv_boot(); }
};

struct Transition {
	const char *name;
	iv_ids start;
	bool privileged;
	std::function<long()> call;
	long ret;
	unsigned uid, euid, suid, fsuid; /* afterwards (unchanged on failure) */
};

TEST_F(Identity, UserIdTransitions)
{
	const iv_ids root = ids(0, 0, 0, 0), user = ids(1000, 1000, 1000, 1000), saved0 = ids(1000, 1000, 0, 1000);
	const Transition table[] = {
		{"setuid as root sets all four", root, true, [] { return iv_setuid(1000); }, 0, 1000, 1000, 1000, 1000},
		{"setuid -1 is invalid", root, true, [] { return iv_setuid(kNone); }, -EINVAL, 0, 0, 0, 0},
		{"setuid unprivileged to the saved ID", saved0, false, [] { return iv_setuid(0); }, 0, 1000, 0, 0, 0},
		{"setuid unprivileged to a foreign ID", user, false, [] { return iv_setuid(2000); }, -EPERM, 1000, 1000,
		 1000, 1000},
		{"setresuid(-1, 0, -1) through the saved ID", saved0, false, [] { return iv_setresuid(kNone, 0, kNone); },
		 0, 1000, 0, 0, 0},
		{"setresuid with a foreign ID", saved0, false, [] { return iv_setresuid(kNone, 5, kNone); }, -EPERM,
		 1000, 1000, 0, 1000},
		{"setreuid(-1, 0) through the saved ID", saved0, false, [] { return iv_setreuid(kNone, 0); }, 0, 1000, 0,
		 0, 0},
		{"setreuid(0, -1) unprivileged", saved0, false, [] { return iv_setreuid(0, kNone); }, -EPERM, 1000, 1000,
		 0, 1000},
		{"setreuid(-1, x) with x not the real ID sets the saved ID", root, true,
		 [] { return iv_setreuid(kNone, 3000); }, 0, 0, 3000, 3000, 3000},
		{"setreuid(-1, real) keeps the saved ID", ids(0, 7, 5000, 7), true, [] { return iv_setreuid(kNone, 0); },
		 0, 0, 0, 5000, 0},
		{"setreuid(ruid, -1) sets the saved ID to the effective", ids(1000, 2000, 3000, 2000), false,
		 [] { return iv_setreuid(2000, kNone); }, 0, 2000, 2000, 2000, 2000},
		{"16-bit 0xFFFF leaves the ID unchanged", root, true, [] { return iv_setresuid16(0xffff, 42, 0xffff); },
		 0, 0, 42, 0, 42},
		{"16-bit setters use the register's low half", root, true,
		 [] { return iv_setresuid16(0x10007, 0xffff, 0xffff); }, 0, 7, 0, 0, 0},
	};

	for (const Transition &t : table) {
		SCOPED_TRACE(t.name);
		iv_become(&t.start, t.privileged);
		EXPECT_EQ(t.call(), t.ret);
		iv_ids now;
		iv_ids_now(&now);
		EXPECT_EQ(now.uid, t.uid);
		EXPECT_EQ(now.euid, t.euid);
		EXPECT_EQ(now.suid, t.suid);
		EXPECT_EQ(now.fsuid, t.fsuid);
	}
}

TEST_F(Identity, GroupIdTransitions)
{
	iv_ids start = ids(100, 100, 0, 100);

	iv_become(&start, false);
	EXPECT_EQ(iv_setgid(0), 0) << "the saved group ID";
	iv_ids now;
	iv_ids_now(&now);
	EXPECT_EQ(now.gid, 100u);
	EXPECT_EQ(now.egid, 0u);
	EXPECT_EQ(now.fsgid, 0u);
	EXPECT_EQ(iv_setregid(kNone, 55), -EPERM);
	EXPECT_EQ(iv_setresgid(kNone, 100, kNone), 0);

	iv_become(&start, true);
	EXPECT_EQ(iv_setgid(77), 0);
	iv_ids_now(&now);
	EXPECT_EQ(now.gid, 77u);
	EXPECT_EQ(now.sgid, 77u);
	EXPECT_EQ(now.fsgid, 77u);
}

TEST_F(Identity, SetfsuidReturnsThePreviousValueEvenWhenRefused)
{
	iv_ids user = ids(1000, 1000, 1000, 1000);

	iv_become(&user, false);
	EXPECT_EQ(iv_setfsuid(2000), 1000) << "refused";
	EXPECT_EQ(iv_setfsuid(kNone), 1000) << "invalid";
	iv_ids now;
	iv_ids_now(&now);
	EXPECT_EQ(now.fsuid, 1000u);

	iv_become(&user, true);
	EXPECT_EQ(iv_setfsuid(2000), 1000);
	EXPECT_EQ(iv_setfsuid(2000), 2000) << "the second call reports the value the first set";
	EXPECT_EQ(iv_setfsgid(3000), 1000);
	EXPECT_EQ(iv_setfsgid(3000), 3000);
}

TEST_F(Identity, SixteenBitCallsReportTheOverflowId)
{
	iv_ids big = ids(100000, 70000, 5, 100000);
	unsigned short res[3] = {};

	iv_become(&big, false);
	EXPECT_EQ(iv_getuid16(), 65534);
	EXPECT_EQ(iv_getegid16(), 65534);
	EXPECT_EQ(iv_getresuid16(res), 0);
	EXPECT_EQ(res[0], 65534);
	EXPECT_EQ(res[1], 65534);
	EXPECT_EQ(res[2], 5);
}

TEST_F(Identity, SupplementaryGroups)
{
	iv_ids root = ids(0, 0, 0, 0);
	const unsigned list[] = {9, 3, 70000, 5};
	unsigned back[4] = {};
	unsigned short back16[4] = {};

	iv_become(&root, true);
	ASSERT_EQ(iv_setgroups(4, list), 0);
	EXPECT_EQ(iv_getgroups(0, nullptr), 4) << "size 0 counts";
	EXPECT_EQ(iv_getgroups(3, back), -EINVAL) << "one slot short";
	ASSERT_EQ(iv_getgroups(4, back), 4);
	EXPECT_EQ(std::vector<unsigned>(back, back + 4), (std::vector<unsigned>{3, 5, 9, 70000})) << "sorted";
	ASSERT_EQ(iv_getgroups16(4, back16), 4);
	EXPECT_EQ(back16[3], 65534) << "a 32-bit group in a 16-bit slot";

	EXPECT_EQ(iv_setgroups(65537, nullptr), -EINVAL);
	const unsigned bad[] = {4, kNone};
	EXPECT_EQ(iv_setgroups(2, bad), -EINVAL) << "an unmappable group";
	const unsigned short bad16[] = {4, 0xffff};
	EXPECT_EQ(iv_setgroups16(2, bad16), -EINVAL) << "0xFFFF is -1, no group";
	EXPECT_EQ(iv_getgroups(0, nullptr), 4) << "a failed call changed the list";
	EXPECT_EQ(iv_setgroups(0, nullptr), 0);
	EXPECT_EQ(iv_getgroups(0, nullptr), 0);

	iv_become(&root, false);
	EXPECT_EQ(iv_setgroups(1, list), -EPERM);
}

TEST_F(Identity, SwitchingToAUserAtItsProcessLimitSucceedsAndMarksTheTask)
{
	iv_ids root = ids(0, 0, 0, 0);

	iv_set_user_processes(4000, 3);
	iv_set_nproc_limit(3);
	iv_become(&root, true);
	EXPECT_EQ(iv_setuid(4000), 0);
	EXPECT_TRUE(iv_nproc_exceeded());

	iv_set_user_processes(4001, 2);
	iv_become(&root, true);
	EXPECT_EQ(iv_setresuid(4001, kNone, kNone), 0);
	EXPECT_FALSE(iv_nproc_exceeded()) << "below the limit";
	iv_set_nproc_limit(~0ul);
}

TEST_F(Identity, PriorityIsTwentyMinusNiceAndNiceIsClamped)
{
	constexpr int kProcess = 0, kUser = 2;
	iv_ids root = ids(0, 0, 0, 0), user = ids(1000, 1000, 1000, 1000);

	iv_become(&root, true);
	EXPECT_EQ(iv_setpriority(kProcess, 0, -5), 0);
	EXPECT_EQ(iv_getpriority(kProcess, 0), 25);
	EXPECT_EQ(iv_setpriority(kProcess, 0, 100), 0);
	EXPECT_EQ(iv_getpriority(kProcess, 0), 1) << "clamped to 19";
	EXPECT_EQ(iv_setpriority(kProcess, 0, -100), 0);
	EXPECT_EQ(iv_getpriority(kProcess, 0), 40) << "clamped to -20";
	EXPECT_EQ(iv_setpriority(3, 0, 0), -EINVAL);
	EXPECT_EQ(iv_getpriority(-1, 0), -EINVAL);
	EXPECT_EQ(iv_setpriority(kUser, 4242, 0), -ESRCH) << "a user without processes";
	EXPECT_EQ(iv_getpriority(kProcess, 30000), -ESRCH);

	iv_become(&user, false);
	EXPECT_EQ(iv_setpriority(kProcess, 0, 10), 0) << "raising nice needs nothing";
	EXPECT_EQ(iv_setpriority(kProcess, 0, 5), -EACCES) << "lowering it is past RLIMIT_NICE 0";
	EXPECT_EQ(iv_getpriority(kProcess, 0), 10);
	iv_become(&root, true);
	EXPECT_EQ(iv_setpriority(kProcess, 0, 0), 0);
}

TEST(Limits, Prlimit64ConvertsInfinityBothWays)
{
	unsigned long r[2];
	unsigned long long r64[2];

	iv_rlim64_to_rlim(0x100000000ull, 0xffffffffull, r);
	EXPECT_EQ(r[0], 0xfffffffful);
	EXPECT_EQ(r[1], 0xfffffffful);
	iv_rlim64_to_rlim(0xfffffffeull, 5, r);
	EXPECT_EQ(r[0], 0xfffffffeul);
	EXPECT_EQ(r[1], 5ul);
	iv_rlim_to_rlim64(0xfffffffful, 0xfffffffeul, r64);
	EXPECT_EQ(r64[0], ~0ull) << "infinity reads back as all ones";
	EXPECT_EQ(r64[1], 0xfffffffeull);
}

TEST(Sysinfo, MemUnitIsOneOnlyWhileByteCountsFit)
{
	unsigned long out[3];

	/* 1 GiB of memory and 1 GiB of swap: bytes. */
	iv_sysinfo_scale(262144, 262144, 4096, out);
	EXPECT_EQ(out[0], 1ul << 30);
	EXPECT_EQ(out[1], 1ul << 30);
	EXPECT_EQ(out[2], 1ul);
	/* 4 GiB in total: pages. */
	iv_sysinfo_scale(786432, 262144, 4096, out);
	EXPECT_EQ(out[0], 786432ul);
	EXPECT_EQ(out[2], 4096ul);
	/* Page counts whose sum already overflows. */
	iv_sysinfo_scale(0xfffffff0ul, 0x20, 4096, out);
	EXPECT_EQ(out[0], 0xfffffff0ul);
	EXPECT_EQ(out[2], 4096ul);
}

TEST(Times, TickCountsInTheErrorRangeAreNotReturned)
{
	EXPECT_EQ(iv_times_value(12345), 12345);
	EXPECT_EQ(iv_times_value(0x80000000ull), (long)0x80000000ul) << "negative but not an error number";
	EXPECT_EQ(iv_times_value(0xfffff000ull), -4096);
	for (unsigned long long t : {0xfffff001ull, 0xfffffff0ull, 0xffffffffull, 0x1ffffffffull}) {
		long v = iv_times_value(t);
		EXPECT_FALSE(v < 0 && v >= -4095) << std::hex << t << " returned " << v;
	}
	EXPECT_EQ(iv_times_value(0x100000000ull), 0) << "the 32-bit result wraps";
}

TEST(Uname, OldStyleReleaseKeepsTheRestAfterTheNumericPrefix)
{
	const struct {
		const char *release, *shown;
	} table[] = {
		{"1.0.0", "2.6.79"},
		{"1.0.0-rc1", "2.6.79-rc1"},
		{"4.19.12.7", "2.6.79.7"},
		{"10.3+x", "2.6.79+x"},
	};
	char out[65];

	for (const auto &t : table) {
		iv_release(t.release, out, sizeof(out));
		EXPECT_STREQ(out, t.shown) << t.release;
	}
	std::string longest(64, 'x');
	longest = "1.2.3" + longest;
	iv_release(longest.c_str(), out, sizeof(out));
	EXPECT_EQ(strlen(out), 64u) << "cut to the field";
}

} // namespace

namespace {

constexpr int kSetPdeathsig = 1, kGetPdeathsig = 2, kSetDumpable = 4, kSetName = 15, kGetName = 16;
constexpr int kMceKill = 33, kMceKillGet = 34, kSetMm = 35, kSetNoNewPrivs = 38, kGetNoNewPrivs = 39;
constexpr int kMmStartCode = 1, kMmStartStack = 5, kMmAuxv = 12, kMmExeFile = 13, kMmMap = 14, kMmMapSize = 15;

/* prctl_mm_map as user space lays it out. */
struct MmMap {
	unsigned long long start_code, end_code, start_data, end_data, start_brk, brk, start_stack, arg_start, arg_end,
		env_start, env_end;
	unsigned auxv, auxv_size, exe_fd, pad;
} __attribute__((aligned(8)));
static_assert(sizeof(MmMap) == 104);

class Prctl : public Identity {
protected:
	void SetUp() override
	{
		Identity::SetUp();
		iv_ids root = ids(0, 0, 0, 0);
		iv_become(&root, true);
		iv_give_mm();
	}
	MmMap valid_map()
	{
		return MmMap{0x10000, 0x11000, 0x12000, 0x12000, 0x13000, 0x13000, 0x1f000, 0x1f000, 0x1f000,
			     0x1f800, 0x1f800, 0, 0, 0xffffffffu, 0};
	}
};

TEST_F(Prctl, NameIsCutToFifteenBytes)
{
	char name[16];

	ASSERT_EQ(iv_prctl(kSetName, (unsigned long)"abcdefghijklmnopqrst", 0, 0, 0), 0);
	EXPECT_STREQ(iv_comm(), "abcdefghijklmno");
	memset(name, 'x', sizeof(name));
	ASSERT_EQ(iv_prctl(kGetName, (unsigned long)name, 0, 0, 0), 0);
	EXPECT_EQ(std::string(name, 16), std::string("abcdefghijklmno\0", 16));
}

TEST_F(Prctl, ArgumentChecks)
{
	int sig = -1;

	EXPECT_EQ(iv_prctl(kSetPdeathsig, 65, 0, 0, 0), -EINVAL);
	EXPECT_EQ(iv_prctl(kSetPdeathsig, 64, 0, 0, 0), 0);
	EXPECT_EQ(iv_prctl(kGetPdeathsig, (unsigned long)&sig, 0, 0, 0), 0);
	EXPECT_EQ(sig, 64);
	EXPECT_EQ(iv_prctl(kSetPdeathsig, 0, 0, 0, 0), 0);
	EXPECT_EQ(iv_prctl(kSetDumpable, 2, 0, 0, 0), -EINVAL);
	EXPECT_EQ(iv_prctl(kSetNoNewPrivs, 0, 0, 0, 0), -EINVAL);
	EXPECT_EQ(iv_prctl(kGetNoNewPrivs, 1, 0, 0, 0), -EINVAL);
	for (int option : {0, 5, 25, 45, 50, 99})
		EXPECT_EQ(iv_prctl(option, 0, 0, 0, 0), -EINVAL) << option;
}

TEST_F(Prctl, MemoryErrorKillPolicy)
{
	EXPECT_EQ(iv_prctl(kMceKillGet, 0, 0, 0, 0), 2) << "the system default";
	EXPECT_EQ(iv_prctl(kMceKill, 1, 5, 0, 0), -EINVAL);
	EXPECT_EQ(iv_prctl(kMceKillGet, 0, 0, 0, 0), 0) << "a bad mode leaves the own policy set, late";
	EXPECT_EQ(iv_prctl(kMceKill, 1, 1, 0, 0), 0);
	EXPECT_EQ(iv_prctl(kMceKillGet, 0, 0, 0, 0), 1) << "early";
	EXPECT_EQ(iv_prctl(kMceKill, 1, 2, 0, 0), 0);
	EXPECT_EQ(iv_prctl(kMceKillGet, 0, 0, 0, 0), 2);
	EXPECT_EQ(iv_prctl(kMceKill, 0, 1, 0, 0), -EINVAL);
	EXPECT_EQ(iv_prctl(kMceKillGet, 1, 0, 0, 0), -EINVAL);
}

TEST_F(Prctl, LayoutFieldsAreValidatedAsAWhole)
{
	unsigned size = 0;
	MmMap map = valid_map();

	EXPECT_EQ(iv_prctl(kSetMm, kMmMapSize, (unsigned long)&size, 0, 0), 0);
	EXPECT_EQ(size, 104u);
	EXPECT_EQ(iv_prctl(kSetMm, kMmMap, (unsigned long)&map, 100, 0), -EINVAL) << "size 100";
	map.end_code = map.start_code;
	EXPECT_EQ(iv_prctl(kSetMm, kMmMap, (unsigned long)&map, 104, 0), -EINVAL) << "empty code";
	map = valid_map();
	map.start_code = 0x10800;
	EXPECT_EQ(iv_prctl(kSetMm, kMmMap, (unsigned long)&map, 104, 0), 0);
	EXPECT_EQ(iv_start_code(), 0x10800ul);

	EXPECT_EQ(iv_prctl(kSetMm, kMmStartCode, 0x11000, 0, 0), -EINVAL) << "start equal to the end";
	EXPECT_EQ(iv_prctl(kSetMm, kMmStartCode, 0x10400, 0, 0), 0);
	EXPECT_EQ(iv_start_code(), 0x10400ul);
	EXPECT_EQ(iv_prctl(kSetMm, kMmStartStack, 0x30000, 0, 0), -EFAULT) << "no mapping at or above";
	EXPECT_EQ(iv_start_stack(), 0x1f000ul);
	EXPECT_EQ(iv_prctl(kSetMm, kMmStartCode, 0x10400, 1, 0), -EINVAL) << "arg4 with a single field";
	EXPECT_EQ(iv_prctl(kSetMm, kMmExeFile, 5, 0, 0), -EBADF) << "no file open on the descriptor";
	map = valid_map();
	map.exe_fd = 5;
	EXPECT_EQ(iv_prctl(kSetMm, kMmMap, (unsigned long)&map, 104, 0), -EBADF);

	iv_ids user = ids(1000, 1000, 1000, 1000);
	iv_become(&user, false);
	EXPECT_EQ(iv_prctl(kSetMm, kMmStartCode, 0x10400, 0, 0), -EPERM);
}

TEST_F(Prctl, AShorterAuxiliaryVectorLeavesNothingOfTheOldOne)
{
	unsigned long vec[4] = {6, 4096, 25, 0x1f000};
	unsigned long *saved = iv_saved_auxv();

	ASSERT_EQ(saved[10], 110ul);
	ASSERT_EQ(iv_prctl(kSetMm, kMmAuxv, (unsigned long)vec, sizeof(vec), 0), 0);
	EXPECT_EQ(saved[0], 6ul);
	EXPECT_EQ(saved[3], 0x1f000ul);
	for (int i = 4; i < 42; i++)
		EXPECT_EQ(saved[i], 0ul) << "stale word " << i;
	EXPECT_EQ(iv_prctl(kSetMm, kMmAuxv, (unsigned long)vec, 169, 0), -EINVAL);

	unsigned long full[42];
	for (int i = 0; i < 42; i++)
		full[i] = 1000 + i;
	MmMap map = valid_map();
	map.auxv = (unsigned)(unsigned long)full;
	map.auxv_size = sizeof(full);
	ASSERT_EQ(iv_prctl(kSetMm, kMmMap, (unsigned long)&map, 104, 0), 0);
	EXPECT_EQ(saved[39], 1039ul);
	EXPECT_EQ(saved[40], 0ul) << "the terminating pair is forced";
	EXPECT_EQ(saved[41], 0ul);
}

} // namespace
