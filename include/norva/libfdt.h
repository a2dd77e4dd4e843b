/* SPDX-License-Identifier: GPL-2.0 */
/* The flattened device-tree library, for kernel code (C linkage). */
#ifndef _NORVA_LIBFDT_H
#define _NORVA_LIBFDT_H

#include <libfdt_env.h>

__BEGIN_DECLS
#include <fdt.h>
#include <libfdt.h>
__END_DECLS

#endif /* _NORVA_LIBFDT_H */
