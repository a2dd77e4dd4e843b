// The Cortex-A15 / B15 erratum 798181 work-around chosen per MIDR and REVIDR.
#include <gtest/gtest.h>

#include <cstdint>

// The kernel's choices (enum a15_erratum_798181 in arch/arm/kernel/smp_tlb.h).
enum a15_erratum_798181 { ERRATUM_798181_NONE, ERRATUM_798181_PARTIAL, ERRATUM_798181_BROADCAST };
using u32 = uint32_t;
extern "C" a15_erratum_798181 a15_erratum_798181_choice(u32 midr, u32 revidr);
extern "C" bool erratum_a15_798181_partial(void);
extern "C" bool erratum_a15_798181_broadcast(void);

TEST(Erratum798181, ChoiceByRevision)
{
	struct Row {
		u32 midr, revidr;
		a15_erratum_798181 want;
	} rows[] = {
		{0x410FC0F0, 0, ERRATUM_798181_BROADCAST},     // A15 r0p0
		{0x412FC0F1, 0, ERRATUM_798181_BROADCAST},     // r2p1
		{0x412FC0F2, 0x10, ERRATUM_798181_PARTIAL},    // r2p2, REVIDR bit 4
		{0x412FC0F3, 0, ERRATUM_798181_BROADCAST},     // r2p3
		{0x412FC0F4, 0, ERRATUM_798181_BROADCAST},     // r2p4, bits 4 and 9 clear
		{0x413FC0F0, 0x200, ERRATUM_798181_NONE},      // r3p0, only bit 9
		{0x413FC0F2, 0x210, ERRATUM_798181_PARTIAL},   // r3p2, bit 4 wins
		{0x413FC0F3, 0, ERRATUM_798181_PARTIAL},       // r3p3
		{0x413FC0F3, 0x200, ERRATUM_798181_NONE},      // r3p3, bit 9
		{0x414FC0F0, 0, ERRATUM_798181_NONE},          // r4p0 (qemu's)
		{0x420F00F0, 0, ERRATUM_798181_BROADCAST},     // B15 r0p0
		{0x420F00F2, 0, ERRATUM_798181_BROADCAST},     // B15 r0p2
		{0x420F00F3, 0, ERRATUM_798181_NONE},          // B15 r0p3
		{0x410FC075, 0, ERRATUM_798181_NONE},          // Cortex-A7
	};
	for (const Row &r : rows)
		EXPECT_EQ(a15_erratum_798181_choice(r.midr, r.revidr), r.want)
			<< std::hex << "midr " << r.midr << " revidr " << r.revidr;
}

TEST(Erratum798181, HandlersTellWhetherOthersMustBarrier)
{
	EXPECT_FALSE(erratum_a15_798181_partial());
	EXPECT_TRUE(erratum_a15_798181_broadcast());
}
