/* SPDX-License-Identifier: GPL-2.0 */
/* The system's identification, as uname(2) reports it. */
#ifndef _NORVA_UTSNAME_H
#define _NORVA_UTSNAME_H

#include <norva/compiler.h>

#define __NEW_UTS_LEN 64

struct new_utsname {
	char sysname[__NEW_UTS_LEN + 1];
	char nodename[__NEW_UTS_LEN + 1];
	char release[__NEW_UTS_LEN + 1];
	char version[__NEW_UTS_LEN + 1];
	char machine[__NEW_UTS_LEN + 1];
	char domainname[__NEW_UTS_LEN + 1];
};

struct uts_namespace {
	struct new_utsname name;
};

__BEGIN_DECLS
extern struct uts_namespace init_uts_ns;
__END_DECLS

static inline struct new_utsname *init_utsname(void)
{
	return &init_uts_ns.name;
}

#endif
