/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Kernel-log dumpers: storage back ends registered to receive the log when
 * the system panics, oopses or goes down. Inside its dump callback a dumper
 * fetches the log line by line (oldest first) or in blocks (newest first).
 */
#ifndef _NORVA_KMSG_DUMP_H
#define _NORVA_KMSG_DUMP_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/types.h>

enum kmsg_dump_reason {
	KMSG_DUMP_UNDEF,
	KMSG_DUMP_PANIC,
	KMSG_DUMP_OOPS,
	KMSG_DUMP_EMERG,
	KMSG_DUMP_RESTART,
	KMSG_DUMP_HALT,
	KMSG_DUMP_POWEROFF,
};

struct kmsg_dumper {
	struct list_head list;
	void (*dump)(struct kmsg_dumper *dumper, enum kmsg_dump_reason reason);
	enum kmsg_dump_reason max_reason; /* KMSG_DUMP_UNDEF: every reason */
	bool active;			  /* while dump runs */
	bool registered;

	/* The records still to hand out: [cur, next). */
	u32 cur_idx;
	u32 next_idx;
	u64 cur_seq;
	u64 next_seq;
};

__BEGIN_DECLS
/* Runs the registered dumpers that accept reason. */
void kmsg_dump(enum kmsg_dump_reason reason);

/* The next line (oldest first) into line; false when none is left. */
bool kmsg_dump_get_line_nolock(struct kmsg_dumper *dumper, bool syslog, char *line, size_t size,
			       size_t *len);
bool kmsg_dump_get_line(struct kmsg_dumper *dumper, bool syslog, char *line, size_t size,
			size_t *len);
/* The newest records that fit below size; each call returns the block before. */
bool kmsg_dump_get_buffer(struct kmsg_dumper *dumper, bool syslog, char *buf, size_t size,
			  size_t *len);
void kmsg_dump_rewind_nolock(struct kmsg_dumper *dumper);
void kmsg_dump_rewind(struct kmsg_dumper *dumper);

/* 0, -EINVAL without a dump callback, -EBUSY when registered already. */
int kmsg_dump_register(struct kmsg_dumper *dumper);
/* 0 or -EINVAL; no running dump uses the dumper any more when it returns. */
int kmsg_dump_unregister(struct kmsg_dumper *dumper);
__END_DECLS

#endif
