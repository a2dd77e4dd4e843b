// SPDX-License-Identifier: GPL-2.0
/*
 * The T10 DIF CRC. Callers use crc_t10dif_update, which routes through the
 * crypto API's "crct10dif" hash when that can be obtained, so that an
 * accelerated implementation can take over; otherwise every call uses the
 * generic table routine. The crypto API is not part of this kernel yet, so
 * the start-up lookup finds no algorithm and the generic routine serves
 * every call: this is the fallback the lookup failure selects.
 */
#include <norva/crc-t10dif.h>
#include <norva/export.h>

namespace {
struct t10dif_table {
	u16 t[256];
};

constexpr t10dif_table make_t10dif_table()
{
	t10dif_table tab{};
	for (u32 i = 0; i < 256; i++) {
		u16 crc = (u16)(i << 8);
		for (int j = 0; j < 8; j++)
			crc = (u16)((crc << 1) ^ ((crc & 0x8000) ? 0x8bb7 : 0));
		tab.t[i] = crc;
	}
	return tab;
}
} // namespace

/* The CRC of each byte value, MSB first, polynomial 0x8bb7. */
static constexpr t10dif_table t10_dif_crc_table = make_t10dif_table();

/*
 * The table routine itself belongs with the crypto API's generic
 * "crct10dif" algorithm; it lives here until that algorithm exists.
 */
extern "C" __u16 crc_t10dif_generic(__u16 crc, const unsigned char *buffer, size_t len)
{
	for (size_t i = 0; i < len; i++)
		crc = (u16)((crc << 8) ^ t10_dif_crc_table.t[((crc >> 8) ^ buffer[i]) & 0xff]);
	return crc;
}
EXPORT_SYMBOL(crc_t10dif_generic);

extern "C" __u16 crc_t10dif_update(__u16 crc, const unsigned char *buffer, size_t len)
{
	return crc_t10dif_generic(crc, buffer, len);
}
EXPORT_SYMBOL(crc_t10dif_update);

extern "C" __u16 crc_t10dif(const unsigned char *buffer, size_t len)
{
	return crc_t10dif_update(0, buffer, len);
}
EXPORT_SYMBOL(crc_t10dif);
