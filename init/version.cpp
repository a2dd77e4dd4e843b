// SPDX-License-Identifier: GPL-2.0
/* The version banner and the initial system identification. */
#include <generated/compile.h>
#include <norva/compiler.h>
#include <norva/proc_ns.h>
#include <norva/user_namespace.h>
#include <norva/utsname.h>

extern "C" {

extern const char norva_banner[];
const char norva_banner[] = "Norva version " UTS_RELEASE " (" NORVA_COMPILE_BY ") (" NORVA_COMPILER
			    ") " UTS_VERSION "\n";

/* setup_arch fills in the machine from the processor record. */
struct uts_namespace init_uts_ns = {
	.kref = {.refcount = REFCOUNT_INIT(2)},
	.name = {
		.sysname = "Norva",
		.nodename = "(none)",
		.release = UTS_RELEASE,
		.version = UTS_VERSION,
		.machine = "",
		.domainname = "(none)",
	},
	.user_ns = &init_user_ns,
	.ns = {.stashed = nullptr, .ops = &utsns_operations, .inum = PROC_UTS_INIT_INO},
};

} /* extern "C" */
