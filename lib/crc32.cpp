// SPDX-License-Identifier: GPL-2.0
/*
 * Table-driven CRC-32 and CRC-32C, eight bytes per step (slice-by-8), and
 * the shift that combines CRCs of concatenated pieces. The tables are built
 * by the compiler and live in read-only data.
 */
#include <norva/crc32.h>
#include <norva/export.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the word steps assume little-endian loads");

namespace {

struct crc_tables {
	u32 t[8][256];
};

/* Reflected (LSB-first) tables: t0 is the CRC of each byte fed bit by bit. */
constexpr crc_tables make_le_tables(u32 poly)
{
	crc_tables tab{};
	for (u32 i = 0; i < 256; i++) {
		u32 crc = i;
		for (int j = 0; j < 8; j++)
			crc = (crc >> 1) ^ ((crc & 1) ? poly : 0);
		tab.t[0][i] = crc;
	}
	for (int k = 1; k < 8; k++)
		for (u32 i = 0; i < 256; i++)
			tab.t[k][i] = (tab.t[k - 1][i] >> 8) ^ tab.t[0][tab.t[k - 1][i] & 0xff];
	return tab;
}

/*
 * Normal (MSB-first) tables, stored byte-swapped so that the MSB-first CRC
 * of a byte-swapped crc runs through the same little-endian steps.
 */
constexpr crc_tables make_be_tables(u32 poly)
{
	crc_tables plain{};
	for (u32 i = 0; i < 256; i++) {
		u32 crc = i << 24;
		for (int j = 0; j < 8; j++)
			crc = (crc << 1) ^ ((crc & 0x80000000u) ? poly : 0);
		plain.t[0][i] = crc;
	}
	for (int k = 1; k < 8; k++)
		for (u32 i = 0; i < 256; i++)
			plain.t[k][i] = (plain.t[k - 1][i] << 8) ^ plain.t[0][plain.t[k - 1][i] >> 24];
	crc_tables tab{};
	for (int k = 0; k < 8; k++)
		for (u32 i = 0; i < 256; i++)
			tab.t[k][i] = __builtin_bswap32(plain.t[k][i]);
	return tab;
}

} // namespace

static constexpr crc_tables crc32table_le = make_le_tables(CRC32_POLY_LE);
static constexpr crc_tables crc32ctable_le = make_le_tables(CRC32C_POLY_LE);
static constexpr crc_tables crc32table_be = make_be_tables(CRC32_POLY_BE);

static inline u32 crc_byte(const crc_tables &tab, u32 crc, unsigned char b)
{
	return tab.t[0][(crc ^ b) & 0xff] ^ (crc >> 8);
}

static u32 crc32_body(u32 crc, const unsigned char *p, size_t len, const crc_tables &tab)
{
	const auto &t = tab.t;

	/* Single bytes up to a word boundary. */
	for (; len && ((uintptr_t)p & 3); len--)
		crc = crc_byte(tab, crc, *p++);

	/* Two aligned little-endian words at a time. */
	for (; len >= 8; len -= 8, p += 8) {
		u32 q = crc ^ *reinterpret_cast<const u32 *>(p);
		u32 q2 = *reinterpret_cast<const u32 *>(p + 4);
		crc = t[7][q & 0xff] ^ t[6][(q >> 8) & 0xff] ^ t[5][(q >> 16) & 0xff] ^ t[4][q >> 24] ^
		      t[3][q2 & 0xff] ^ t[2][(q2 >> 8) & 0xff] ^ t[1][(q2 >> 16) & 0xff] ^ t[0][q2 >> 24];
	}

	/* The tail. */
	for (; len; len--)
		crc = crc_byte(tab, crc, *p++);
	return crc;
}

extern "C" u32 crc32_le(u32 crc, const unsigned char *p, size_t len)
{
	return crc32_body(crc, p, len, crc32table_le);
}
EXPORT_SYMBOL(crc32_le);

extern "C" u32 __crc32c_le(u32 crc, const unsigned char *p, size_t len)
{
	return crc32_body(crc, p, len, crc32ctable_le);
}
EXPORT_SYMBOL(__crc32c_le);

extern "C" u32 crc32_be(u32 crc, const unsigned char *p, size_t len)
{
	return __builtin_bswap32(crc32_body(__builtin_bswap32(crc), p, len, crc32table_be));
}
EXPORT_SYMBOL(crc32_be);

/*
 * Carry-less multiplication modulo the polynomial, in the reflected
 * representation (bit 0 is the highest power).
 */
static u32 gf2_multiply(u32 x, u32 y, u32 modulus)
{
	u32 product = (x & 1) ? y : 0;

	for (int i = 0; i < 31; i++) {
		product = (product >> 1) ^ ((product & 1) ? modulus : 0);
		x >>= 1;
		product ^= (x & 1) ? y : 0;
	}
	return product;
}

/*
 * Appending len zero bytes multiplies the CRC by x^(8 len): the odd bytes
 * bit by bit, then the whole words by repeated squaring of x^32, which in
 * this representation is the polynomial itself.
 */
static u32 crc32_generic_shift(u32 crc, size_t len, u32 polynomial)
{
	for (size_t i = 0; i < 8 * (len & 3); i++)
		crc = (crc >> 1) ^ ((crc & 1) ? polynomial : 0);

	len >>= 2;
	u32 power = polynomial;
	while (len) {
		if (len & 1)
			crc = gf2_multiply(crc, power, polynomial);
		len >>= 1;
		if (len)
			power = gf2_multiply(power, power, polynomial);
	}
	return crc;
}

extern "C" u32 crc32_le_shift(u32 crc, size_t len)
{
	return crc32_generic_shift(crc, len, CRC32_POLY_LE);
}
EXPORT_SYMBOL(crc32_le_shift);

extern "C" u32 __crc32c_le_shift(u32 crc, size_t len)
{
	return crc32_generic_shift(crc, len, CRC32C_POLY_LE);
}
EXPORT_SYMBOL(__crc32c_le_shift);
