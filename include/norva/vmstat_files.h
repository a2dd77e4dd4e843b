/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Iterators of the memory-statistics files: /proc "buddyinfo"
 * (fragmentation_op), "pagetypeinfo", "vmstat" and "zoneinfo", and the
 * debugfs "extfrag" files "unusable_index" and "extfrag_index".
 */
#ifndef _NORVA_VMSTAT_FILES_H
#define _NORVA_VMSTAT_FILES_H

#include <norva/compiler.h>

struct seq_operations;

__BEGIN_DECLS
extern const struct seq_operations fragmentation_op;
extern const struct seq_operations pagetypeinfo_op;
extern const struct seq_operations vmstat_op;
extern const struct seq_operations zoneinfo_op;
extern const struct seq_operations unusable_op;
extern const struct seq_operations extfrag_op;
__END_DECLS

#endif /* _NORVA_VMSTAT_FILES_H */
