// The initial stack of a new program, read back as a C library's start-up
// code reads it: argc, the argument and environment pointers, the auxiliary
// vector in its fixed order, the random bytes and the platform string.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "elf_view.h"

namespace {

enum : unsigned long {
	AT_NULL = 0, AT_EXECFD = 2, AT_PHDR = 3, AT_PHENT = 4, AT_PHNUM = 5, AT_PAGESZ = 6,
	AT_BASE = 7, AT_FLAGS = 8, AT_ENTRY = 9, AT_UID = 11, AT_EUID = 12, AT_GID = 13,
	AT_EGID = 14, AT_PLATFORM = 15, AT_HWCAP = 16, AT_CLKTCK = 17, AT_SECURE = 23,
	AT_RANDOM = 25, AT_HWCAP2 = 26, AT_EXECFN = 31, AT_SYSINFO_EHDR = 33,
};


const unsigned long aux_order[] = {
	AT_SYSINFO_EHDR, AT_HWCAP, AT_PAGESZ, AT_CLKTCK, AT_PHDR, AT_PHENT, AT_PHNUM,
	AT_BASE, AT_FLAGS, AT_ENTRY, AT_UID, AT_EUID, AT_GID, AT_EGID, AT_SECURE,
	AT_RANDOM, AT_HWCAP2, AT_EXECFN, AT_PLATFORM,
};

struct Program {
	std::vector<const char *> argv, envp;
	int execfd = -1;
};

ef_stack_request request(const Program &p)
{
	ef_stack_request r = {};
	r.argv = p.argv.data();
	r.argc = (int)p.argv.size();
	r.envp = p.envp.data();
	r.envc = (int)p.envp.size();
	r.execfd = p.execfd;
	r.uid = 1000;
	r.euid = 0;
	r.gid = 100;
	r.egid = 5;
	r.secure = 1;
	return r;
}

/* The auxiliary vector on the stack after envp's terminator, as pairs up to AT_NULL. */
std::vector<std::pair<unsigned long, unsigned long>> read_auxv(const unsigned long *w)
{
	std::vector<std::pair<unsigned long, unsigned long>> v;
	for (; w[0] != AT_NULL; w += 2)
		v.push_back({w[0], w[1]});
	return v;
}

unsigned long value_of(const std::vector<std::pair<unsigned long, unsigned long>> &aux,
		       unsigned long type)
{
	for (auto &[t, val] : aux)
		if (t == type)
			return val;
	ADD_FAILURE() << "no entry " << type;
	return 0;
}

TEST(ElfStack, LayoutAsTheStartUpCodeReadsIt)
{
	ef_machine(4, 9);
	Program prog{{"prog", "-v", "a b"}, {"HOME=/", "TERM=norva"}};
	ef_stack_request req = request(prog);
	ef_stack_result r = ef_create_tables(&req);
	ASSERT_EQ(r.ret, 0);

	EXPECT_EQ(r.sp % 16, 0u);
	const unsigned long *sp = (const unsigned long *)r.sp;
	ASSERT_EQ(sp[0], 3u);
	const char *const *argv = (const char *const *)&sp[1];
	for (int i = 0; i < 3; i++)
		EXPECT_STREQ(argv[i], prog.argv[i]);
	EXPECT_EQ(argv[3], nullptr);
	const char *const *envp = argv + 4;
	EXPECT_STREQ(envp[0], "HOME=/");
	EXPECT_STREQ(envp[1], "TERM=norva");
	EXPECT_EQ(envp[2], nullptr);

	/* The address space records where the strings lie. */
	EXPECT_EQ(r.arg_start, (unsigned long)argv[0]);
	EXPECT_EQ(r.arg_end, (unsigned long)envp[0]);
	EXPECT_EQ(r.env_start, (unsigned long)envp[0]);
	EXPECT_EQ(r.env_end, (unsigned long)envp[1] + sizeof("TERM=norva"));

	auto aux = read_auxv((const unsigned long *)(envp + 3));
	ASSERT_EQ(aux.size(), std::size(aux_order));
	for (size_t i = 0; i < aux.size(); i++)
		EXPECT_EQ(aux[i].first, aux_order[i]) << "entry " << i;

	EXPECT_EQ(value_of(aux, AT_PAGESZ), 4096u);
	EXPECT_EQ(value_of(aux, AT_CLKTCK), 100u);
	EXPECT_EQ(value_of(aux, AT_PHDR), 0x10000u + 52);
	EXPECT_EQ(value_of(aux, AT_PHENT), 32u);
	EXPECT_EQ(value_of(aux, AT_PHNUM), 7u);
	EXPECT_EQ(value_of(aux, AT_ENTRY), 0x10400u);
	EXPECT_EQ(value_of(aux, AT_HWCAP), 4u);
	EXPECT_EQ(value_of(aux, AT_UID), 1000u);
	EXPECT_EQ(value_of(aux, AT_EUID), 0u);
	EXPECT_EQ(value_of(aux, AT_GID), 100u);
	EXPECT_EQ(value_of(aux, AT_EGID), 5u);
	EXPECT_EQ(value_of(aux, AT_SECURE), 1u);
	EXPECT_EQ(value_of(aux, AT_EXECFN), r.exec);
	EXPECT_STREQ((const char *)value_of(aux, AT_EXECFN), "/bin/prog");

	/* Above the vector: the random bytes, then the platform string below the strings. */
	unsigned long platform = value_of(aux, AT_PLATFORM);
	EXPECT_STREQ((const char *)platform, "v7l");
	EXPECT_EQ(platform + 4, r.below_strings);
	unsigned long random = value_of(aux, AT_RANDOM);
	EXPECT_EQ(random + 16, platform);
	EXPECT_GT(random, (unsigned long)(envp + 3 + 2 * aux.size() + 1));

	/* The same vector is kept for the address space, zero after AT_NULL. */
	for (size_t i = 0; i < aux.size(); i++) {
		EXPECT_EQ(r.saved_auxv[2 * i], aux[i].first);
		EXPECT_EQ(r.saved_auxv[2 * i + 1], aux[i].second);
	}
	for (size_t i = 2 * aux.size(); i < 42; i++)
		EXPECT_EQ(r.saved_auxv[i], 0u) << "word " << i;
}

TEST(ElfStack, ExecFdOnlyWhenPassedAsDescriptor)
{
	ef_machine(4, 9);
	Program prog{{"prog"}, {}};
	prog.execfd = 7;
	ef_stack_request req = request(prog);
	ef_stack_result r = ef_create_tables(&req);
	ASSERT_EQ(r.ret, 0);
	const unsigned long *sp = (const unsigned long *)r.sp;
	auto aux = read_auxv(sp + 1 + 2 + 1);
	ASSERT_EQ(aux.size(), std::size(aux_order) + 1);
	EXPECT_EQ(aux.back().first, AT_EXECFD);
	EXPECT_EQ(aux.back().second, 7u);
	/* All 42 words are used: 20 pairs and AT_NULL. */
	EXPECT_EQ(r.saved_auxv[40], AT_NULL);
	EXPECT_EQ(r.saved_auxv[41], 0u);
}

TEST(ElfStack, SixteenByteAlignmentForEveryCount)
{
	ef_machine(4, 9);
	static const char *strings[] = {"a", "bb", "ccc", "dddd", "eeeee", "ffffff", "g"};
	for (int argc = 0; argc <= 7; argc++) {
		for (int envc = 0; envc <= 3; envc++) {
			Program prog;
			prog.argv.assign(strings, strings + argc);
			prog.envp.assign(strings, strings + envc);
			ef_stack_request req = request(prog);
			ef_stack_result r = ef_create_tables(&req);
			ASSERT_EQ(r.ret, 0);
			EXPECT_EQ(r.sp % 16, 0u) << argc << "/" << envc;
			const unsigned long *sp = (const unsigned long *)r.sp;
			EXPECT_EQ(sp[0], (unsigned long)argc);
			/* The vector ends no higher than the random bytes, less than 16 bytes below. */
			const unsigned long *end = sp + 1 + argc + 1 + envc + 1 + 2 * 19 + 2;
			unsigned long random = 0;
			for (const unsigned long *w = sp + 1 + argc + 1 + envc + 1; w[0]; w += 2)
				if (w[0] == AT_RANDOM)
					random = w[1];
			EXPECT_LE((unsigned long)end, random);
			EXPECT_GT((unsigned long)end + 16, random);
		}
	}
}

TEST(ElfStack, StackThatCannotGrowFaults)
{
	ef_machine(4, 9);
	Program prog{{"prog"}, {"A=1"}};
	ef_stack_request req = request(prog);
	req.stack_floor = ~0ul;
	EXPECT_EQ(ef_create_tables(&req).ret, -EFAULT);
}

} // namespace
