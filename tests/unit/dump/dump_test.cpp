// The stack-dump printers: the identification line, the refusal of a frame
// pointer outside the kernel's addresses (a host stack is one), the memory
// dump with unreadable words, and the saved-register lines of a
// store-multiple.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "host.h"

extern "C" {
void dump_stack(void);
void dump_stack_set_arch_desc(const char *fmt, ...);
void dump_mem(const char *lvl, const char *str, unsigned long bottom, unsigned long top);
void dump_backtrace_stm(uint32_t *stack, uint32_t instruction);
int fixture_walks(void);
char __entry_text_start[1], __entry_text_end[1];
}

namespace {

TEST(Dump, IdentificationLineAndFramePointerCheck)
{
	host_log_clear();
	dump_stack_set_arch_desc("%s board", "Test");
	dump_stack();
	const std::string &log = host_log();
	EXPECT_NE(log.find("CPU: 0 PID: 0 Comm: swapper Not tainted 1.0.0 #1\n"), std::string::npos) << log;
	EXPECT_NE(log.find("Hardware name: Test board\n"), std::string::npos) << log;
	EXPECT_NE(log.find("Backtrace: "), std::string::npos) << log;
	EXPECT_NE(log.find("invalid frame pointer 0x"), std::string::npos) << log;
	EXPECT_EQ(fixture_walks(), 0) << "no walk from a frame outside the kernel's addresses";
}

TEST(Dump, MemoryDumpMarksUnreadableWords)
{
	const long page = sysconf(_SC_PAGESIZE);
	auto *map = static_cast<unsigned char *>(
		mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
	ASSERT_NE(map, MAP_FAILED);
	auto *words = reinterpret_cast<uint32_t *>(map + page - 32);
	for (int i = 0; i < 8; i++)
		words[i] = 0x11111111u * (i + 1);
	ASSERT_EQ(mprotect(map + page, page, PROT_NONE), 0);

	host_log_clear();
	unsigned long bottom = (unsigned long)(map + page - 24);	/* slots 0-1 stay blank */
	unsigned long top = (unsigned long)(map + page + 8);
	dump_mem("", "Stack: ", bottom, top);

	char head[64], first[16], second[16];
	snprintf(head, sizeof(head), "Stack: (0x%08lx to 0x%08lx)\n", bottom, top);
	snprintf(first, sizeof(first), "%04lx:", (unsigned long)(map + page - 32) & 0xffff);
	snprintf(second, sizeof(second), "%04lx:", (unsigned long)(map + page) & 0xffff);
	const std::string expect = std::string(head) + first + std::string(18, ' ') +
				   " 33333333 44444444 55555555 66666666 77777777 88888888\n" + second +
				   " ???????? ????????\n";
	EXPECT_EQ(host_log(), expect);
	munmap(map, 2 * page);
}

TEST(Dump, StoreMultipleRegistersSixToALine)
{
	uint32_t stack[12];
	for (int i = 0; i < 12; i++)
		stack[i] = 0xa0 + i;
	host_log_clear();
	/* r10..r0 all saved: read downwards from the top slot. */
	dump_backtrace_stm(&stack[11], 0x7ff);
	EXPECT_EQ(host_log(),
		  " r10:000000ab r9:000000aa r8:000000a9 r7:000000a8 r6:000000a7 r5:000000a6\n"
		  " r4:000000a5 r3:000000a4 r2:000000a3 r1:000000a2 r0:000000a1\n");

	host_log_clear();
	dump_backtrace_stm(&stack[11], (1 << 4) | (1 << 11) | (1 << 14));
	EXPECT_EQ(host_log(), " r4:000000ab\n") << "only r10..r0 of the list are shown";
}

} // namespace
