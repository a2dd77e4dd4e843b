// SPDX-License-Identifier: GPL-2.0
/* The version banner: release, builder, compiler and build version. */
#include <generated/compile.h>
#include <norva/compiler.h>

extern "C" {
extern const char norva_banner[];
const char norva_banner[] = "Norva version " UTS_RELEASE " (" NORVA_COMPILE_BY ") (" NORVA_COMPILER
			    ") " UTS_VERSION "\n";
}
