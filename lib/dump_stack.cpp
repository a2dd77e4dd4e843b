// SPDX-License-Identifier: GPL-2.0
/* The hardware description line printed with every stack dump. */
#include <norva/kernel.h>
#include <norva/sprintf.h>

extern "C" {

char dump_stack_arch_desc_str[128];

__printf(1, 2) void dump_stack_set_arch_desc(const char *fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	vsnprintf(dump_stack_arch_desc_str, sizeof(dump_stack_arch_desc_str), fmt, args);
	va_end(args);
}

} /* extern "C" */
