// SPDX-License-Identifier: GPL-2.0
/* The character-class table (ISO 8859-1), built at compile time. */
#include <norva/ctype.h>
#include <norva/export.h>

namespace {

constexpr unsigned char classify(unsigned int c)
{
	unsigned char f = 0;

	if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE))
		f |= _U;
	if ((c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xF6) || c >= 0xF8)
		f |= _L;
	if (c >= '0' && c <= '9')
		f |= _D;
	if (c <= 0x1F || c == 0x7F)
		f |= _C;
	if ((c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
	    (c >= 0x7B && c <= 0x7E) || (c >= 0xA1 && c <= 0xBF) || c == 0xD7 || c == 0xF7)
		f |= _P;
	if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0)
		f |= _S;
	if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
		f |= _X;
	if (c == 0x20 || c == 0xA0)
		f |= _SP;
	return f;
}

struct ctype_table {
	unsigned char v[256];
};

constexpr ctype_table build()
{
	ctype_table t{};
	for (unsigned int c = 0; c < 256; c++)
		t.v[c] = classify(c);
	return t;
}

constexpr ctype_table table = build();

} // namespace

extern "C" {
extern const unsigned char _ctype[256];
const unsigned char _ctype[256] __attribute__((aligned(4))) = {
#define R(i) table.v[i], table.v[i + 1], table.v[i + 2], table.v[i + 3], \
	table.v[i + 4], table.v[i + 5], table.v[i + 6], table.v[i + 7]
#define R64(i) R(i), R(i + 8), R(i + 16), R(i + 24), R(i + 32), R(i + 40), R(i + 48), R(i + 56)
	R64(0), R64(64), R64(128), R64(192)
#undef R64
#undef R
};
}
EXPORT_SYMBOL(_ctype);
