// SPDX-License-Identifier: GPL-2.0
#include <norva/bcd.h>
#include <norva/export.h>

extern "C" unsigned int _bcd2bin(unsigned char val)
{
	return (val & 0x0f) + (val >> 4) * 10;
}
EXPORT_SYMBOL(_bcd2bin);

extern "C" unsigned char _bin2bcd(unsigned int val)
{
	return (unsigned char)(((val / 10) << 4) + val % 10);
}
EXPORT_SYMBOL(_bin2bcd);
