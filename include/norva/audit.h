/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Audit records: a record is opened by type, filled with formatted text,
 * untrusted strings and hexadecimal data, and closed, which queues it for
 * the audit daemon. audit_log_start gives NULL when no record can be
 * opened (auditing off, backlog full, no memory).
 */
#ifndef _NORVA_AUDIT_H
#define _NORVA_AUDIT_H

#include <norva/compiler.h>
#include <norva/gfp.h>
#include <norva/types.h>
#include <norva/uidgid.h>

#define AUDIT_TTY 1319 /* input on an administrative terminal */

/* A task's session ID while its login user ID is unset. */
#define AUDIT_SID_UNSET ((unsigned int)-1)

struct audit_buffer;
struct audit_context;
struct task_struct;

__BEGIN_DECLS
extern u32 audit_enabled;

struct audit_buffer *audit_log_start(struct audit_context *ctx, gfp_t gfp_mask, int type);
__printf(2, 3) void audit_log_format(struct audit_buffer *ab, const char *fmt, ...);
void audit_log_untrustedstring(struct audit_buffer *ab, const char *string);
void audit_log_n_hex(struct audit_buffer *ab, const unsigned char *buf, size_t len);
void audit_log_end(struct audit_buffer *ab);
/* Reports a record that could not be written. */
void audit_log_lost(const char *message);
/* A task's login user ID (INVALID_UID when unset) and session ID (AUDIT_SID_UNSET). */
kuid_t audit_get_loginuid(struct task_struct *tsk);
unsigned int audit_get_sessionid(struct task_struct *tsk);
/*
 * Sets the current task's login user ID (INVALID_UID unsets it) with a
 * new session: free while unset, else only with CAP_AUDIT_CONTROL. 0 or
 * -EPERM.
 */
int audit_set_loginuid(kuid_t loginuid);
__END_DECLS

#endif /* _NORVA_AUDIT_H */
