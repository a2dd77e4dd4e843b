// Classic BPF: which programs the checker refuses, what the interpreter
// computes, and creation from user memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bpf_view.h"
#include "host.h"

namespace {

// Opcodes by their parts.
constexpr uint16_t LD_IMM = 0x00, LD_W_ABS = 0x20, LD_H_ABS = 0x28, LD_W_IND = 0x40, LD_MEM = 0x60, LD_LEN = 0x80;
constexpr uint16_t LDX_IMM = 0x01, LDX_MEM = 0x61, LDX_W_ABS = 0x21, ST = 0x02, STX = 0x03;
constexpr uint16_t ALU_K = 0x04, ALU_X = 0x0c;
constexpr uint16_t ADD = 0x00, SUB = 0x10, MUL = 0x20, DIV = 0x30, OR = 0x40, AND = 0x50, LSH = 0x60, RSH = 0x70,
		   NEG = 0x80, MOD = 0x90, XOR = 0xa0;
constexpr uint16_t JA = 0x05, JEQ_K = 0x15, JEQ_X = 0x1d, JGT_K = 0x25, JGE_K = 0x35, JSET_K = 0x45, JGT_X = 0x2d;
constexpr uint16_t RET_K = 0x06, RET_A = 0x16, TAX = 0x07, TXA = 0x87;
constexpr uint32_t AD_BASE = 0xfffff000u;

sock_filter S(uint16_t code, uint32_t k) { return {code, 0, 0, k}; }
sock_filter J(uint16_t code, uint32_t k, uint8_t jt, uint8_t jf) { return {code, jt, jf, k}; }

int check(std::vector<sock_filter> p) { return bpf_check_classic(p.data(), p.size()); }

struct refused_case {
	const char *what;
	std::vector<sock_filter> prog;
};

TEST(BpfClassicCheck, RefusesBadPrograms)
{
	const refused_case cases[] = {
		{"unknown opcode", {S(0x99, 0), S(RET_K, 0)}},
		{"opcode above the table", {S(0xb8, 0), S(RET_K, 0)}},
		{"division by constant 0", {S(ALU_K | DIV, 0), S(RET_K, 0)}},
		{"remainder by constant 0", {S(ALU_K | MOD, 0), S(RET_K, 0)}},
		{"shift left by 32", {S(ALU_K | LSH, 32), S(RET_K, 0)}},
		{"shift right by 32", {S(ALU_K | RSH, 32), S(RET_K, 0)}},
		{"scratch word 16", {S(ST, 16), S(RET_K, 0)}},
		{"load of scratch word 16", {S(LDX_MEM, 16), S(RET_K, 0)}},
		{"jump onto the end", {S(JA, 1), S(RET_K, 0)}},
		{"true branch past the end", {J(JEQ_K, 0, 1, 0), S(RET_K, 0)}},
		{"false branch past the end", {J(JGT_X, 0, 0, 1), S(RET_K, 0)}},
		{"ancillary offset past the table", {S(LD_W_ABS, AD_BASE + 64), S(RET_K, 0)}},
		{"unaligned ancillary offset", {S(LD_H_ABS, AD_BASE + 2), S(RET_K, 0)}},
		{"no final return", {S(RET_K, 0), S(LD_IMM, 1)}},
		{"scratch read before any write", {S(LD_MEM, 3), S(RET_A, 0)}},
		{"scratch written on one branch only", {J(JEQ_K, 1, 0, 1), S(ST, 2), S(LD_MEM, 2), S(RET_A, 0)}},
		{"scratch written after a jump over it", {S(JA, 1), S(ST, 0), S(LD_MEM, 0), S(RET_A, 0)}},
	};
	for (const auto &c : cases)
		EXPECT_EQ(check(c.prog), -22) << c.what;
	EXPECT_EQ(bpf_check_classic(nullptr, 0), -22) << "empty program";
	std::vector<sock_filter> big(4097, S(RET_K, 0));
	EXPECT_EQ(check(big), -22) << "4097 instructions";
}

TEST(BpfClassicCheck, AcceptsTheLimits)
{
	const refused_case cases[] = {
		{"one return", {S(RET_K, 0xffff)}},
		{"jump onto the last instruction", {S(JA, 1), S(RET_K, 1), S(RET_K, 2)}},
		{"branches onto the last instruction", {J(JEQ_K, 0, 1, 0), S(RET_K, 1), S(RET_K, 2)}},
		{"last ancillary offset", {S(LD_W_ABS, AD_BASE + 60), S(RET_A, 0)}},
		{"network-header offset", {S(LD_W_ABS, 0xfff00000u), S(RET_A, 0)}},
		{"scratch written on both branches", {J(JEQ_K, 1, 0, 2), S(ST, 2), S(JA, 1), S(STX, 2), S(LD_MEM, 2),
						     S(RET_A, 0)}},
		{"shift by 31", {S(ALU_K | LSH, 31), S(RET_A, 0)}},
	};
	for (const auto &c : cases)
		EXPECT_EQ(check(c.prog), 0) << c.what;
	std::vector<sock_filter> big(4096, S(RET_K, 0));
	EXPECT_EQ(check(big), 0) << "4096 instructions";
}

// Runs a program (which must pass the checker) on ctx.
uint32_t run(std::vector<sock_filter> p, const void *ctx = nullptr)
{
	EXPECT_EQ(bpf_check_classic(p.data(), p.size()), 0);
	std::vector<uint8_t> mem(sizeof(bpf_prog) + p.size() * sizeof(sock_filter));
	auto *prog = reinterpret_cast<bpf_prog *>(mem.data());
	prog->len = p.size();
	std::memcpy(prog->insns, p.data(), p.size() * sizeof(sock_filter));
	return bpf_prog_run(prog, ctx);
}

TEST(BpfClassicRun, Arithmetic)
{
	struct {
		uint16_t op;
		uint32_t a, operand, expect;
	} cases[] = {
		{ADD, 7, 5, 12},	{SUB, 5, 7, 0xfffffffeu}, {MUL, 0x10000, 0x10001, 0x10000},
		{DIV, 100, 7, 14},	{MOD, 100, 7, 2},	   {OR, 0xf0, 0x0f, 0xff},
		{AND, 0xf0, 0x3c, 0x30}, {XOR, 0xff, 0x0f, 0xf0},  {LSH, 1, 31, 0x80000000u},
		{RSH, 0x80000000u, 31, 1},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(run({S(LD_IMM, c.a), S(ALU_K | c.op, c.operand), S(RET_A, 0)}), c.expect) << "K op " << c.op;
		EXPECT_EQ(run({S(LDX_IMM, c.operand), S(LD_IMM, c.a), S(ALU_X | c.op, 0), S(RET_A, 0)}), c.expect)
			<< "X op " << c.op;
	}
	EXPECT_EQ(run({S(LD_IMM, 5), S(ALU_K | NEG, 0), S(RET_A, 0)}), 0xfffffffbu);
	// A zero divisor in X ends the program with 0.
	EXPECT_EQ(run({S(LDX_IMM, 0), S(LD_IMM, 9), S(ALU_X | DIV, 0), S(RET_K, 77)}), 0u);
	EXPECT_EQ(run({S(LDX_IMM, 0), S(LD_IMM, 9), S(ALU_X | MOD, 0), S(RET_K, 77)}), 0u);
	// A shift by X of 32 or more clears A.
	EXPECT_EQ(run({S(LDX_IMM, 40), S(LD_IMM, 9), S(ALU_X | LSH, 0), S(RET_A, 0)}), 0u);
}

TEST(BpfClassicRun, JumpsRegistersAndScratch)
{
	// Unsigned comparisons: 0x80000000 is greater than 1.
	EXPECT_EQ(run({S(LD_IMM, 0x80000000u), J(JGT_K, 1, 0, 1), S(RET_K, 1), S(RET_K, 2)}), 1u);
	EXPECT_EQ(run({S(LD_IMM, 3), J(JGE_K, 3, 1, 0), S(RET_K, 1), S(RET_K, 2)}), 2u);
	EXPECT_EQ(run({S(LD_IMM, 6), J(JSET_K, 1, 0, 1), S(RET_K, 1), S(RET_K, 2)}), 2u);
	EXPECT_EQ(run({S(LDX_IMM, 4), S(LD_IMM, 4), J(JEQ_X, 0, 0, 1), S(RET_K, 1), S(RET_K, 2)}), 1u);
	EXPECT_EQ(run({S(JA, 1), S(RET_K, 1), S(RET_K, 2)}), 2u);
	EXPECT_EQ(run({S(LD_IMM, 11), S(TAX, 0), S(LD_IMM, 0), S(TXA, 0), S(RET_A, 0)}), 11u);
	EXPECT_EQ(run({S(LD_IMM, 21), S(ST, 15), S(LDX_IMM, 4), S(STX, 0), S(LD_IMM, 0), S(LDX_MEM, 15), S(LD_MEM, 0),
		       S(ALU_X | ADD, 0), S(RET_A, 0)}),
		  25u);
	EXPECT_EQ(run({S(LD_IMM, 9), S(RET_K, 0x7fff0000u)}), 0x7fff0000u);
}

TEST(BpfClassicRun, ContextAndPacketLoads)
{
	const uint32_t ctx[4] = {10, 20, 30, 40};
	std::vector<sock_filter> p = {S(LDX_W_ABS, 12), S(RET_A, 0)};
	std::vector<uint8_t> mem(sizeof(bpf_prog) + p.size() * sizeof(sock_filter));
	auto *prog = reinterpret_cast<bpf_prog *>(mem.data());

	// The context load comes only from a caller's check, so it is run without the standard one.
	prog->len = p.size();
	std::memcpy(prog->insns, p.data(), p.size() * sizeof(sock_filter));
	EXPECT_EQ(bpf_prog_run(prog, ctx), 40u);
	// Without a packet buffer a packet load fails, which ends the program with 0.
	EXPECT_EQ(run({S(LD_W_ABS, 0), S(RET_K, 5)}, ctx), 0u);
	EXPECT_EQ(run({S(LD_W_IND, 0), S(RET_K, 5)}, ctx), 0u);
	EXPECT_EQ(run({S(LD_LEN, 0), S(RET_K, 5)}, ctx), 0u);
}

int rewrite_calls;
int rewrite_first(sock_filter *f, unsigned int len)
{
	rewrite_calls++;
	f[0].k = 99;
	return 0;
}
int refuse(sock_filter *f, unsigned int len) { return -13; }

TEST(BpfClassicCreate, FromUserMemory)
{
	sock_filter insns[] = {S(LD_IMM, 1), S(RET_A, 0)};
	sock_fprog fprog = {2, insns};
	long live = host_kmalloc_live();
	bpf_prog *prog = nullptr;

	ASSERT_EQ(bpf_prog_create_from_user(&prog, &fprog, rewrite_first, true), 0);
	EXPECT_EQ(rewrite_calls, 1);
	EXPECT_EQ(prog->len, 2u);
	// The saved copy keeps the instructions as handed over; the program runs the rewritten ones.
	ASSERT_NE(prog->orig_prog, nullptr);
	EXPECT_EQ(prog->orig_prog->filter[0].k, 1u);
	EXPECT_EQ(bpf_prog_run(prog, nullptr), 99u);
	bpf_prog_destroy(prog);
	EXPECT_EQ(host_kmalloc_live(), live);

	// Every failure leaves nothing allocated.
	EXPECT_EQ(bpf_prog_create_from_user(&prog, &fprog, refuse, true), -13);
	sock_filter bad[] = {S(LD_IMM, 1)};
	sock_fprog bad_prog = {1, bad};
	EXPECT_EQ(bpf_prog_create_from_user(&prog, &bad_prog, nullptr, false), -22);
	host_user_fault_range(insns, sizeof(insns));
	EXPECT_EQ(bpf_prog_create_from_user(&prog, &fprog, nullptr, true), -14);
	host_user_fault_clear();
	sock_fprog empty = {0, insns};
	EXPECT_EQ(bpf_prog_create_from_user(&prog, &empty, nullptr, false), -22);
	EXPECT_EQ(host_kmalloc_live(), live);
}

} // namespace
