// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-ins until the audit subsystem exists: auditing is off and no
 * record can be opened, so every writer drops its record. Weak, so the
 * real ones replace them.
 */
#include <norva/audit.h>

extern "C" {

__weak u32 audit_enabled;

__weak struct audit_buffer *audit_log_start(struct audit_context *ctx, gfp_t gfp_mask, int type)
{
	return nullptr;
}

__weak void audit_log_format(struct audit_buffer *ab, const char *fmt, ...) {}
__weak void audit_log_untrustedstring(struct audit_buffer *ab, const char *string) {}
__weak void audit_log_n_hex(struct audit_buffer *ab, const unsigned char *buf, size_t len) {}
__weak void audit_log_end(struct audit_buffer *ab) {}
__weak void audit_log_lost(const char *message) {}

} /* extern "C" */
