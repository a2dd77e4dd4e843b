/* SPDX-License-Identifier: GPL-2.0 */
/* Structure offsets and sizes for the assembly sources, generated at build time. */
#include <generated/asm-offsets.h>
