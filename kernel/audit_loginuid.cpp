// SPDX-License-Identifier: GPL-2.0
/*
 * The login identity of a task: the user ID that logged in and the
 * session it started, inherited at fork. A login program sets it once for
 * the session; changing a set one needs CAP_AUDIT_CONTROL. The audit
 * records of a change are the audit core's; without it none is written.
 */
#include <norva/atomic.h>
#include <norva/audit.h>
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/sched.h>

/* The last session ID handed out; AUDIT_SID_UNSET is never handed out. */
static atomic_t session_id = ATOMIC_INIT(0);

extern "C" {

kuid_t audit_get_loginuid(struct task_struct *tsk)
{
	return KUIDT_INIT(READ_ONCE(tsk->loginuid.val));
}

unsigned int audit_get_sessionid(struct task_struct *tsk)
{
	return READ_ONCE(tsk->sessionid);
}

int audit_set_loginuid(kuid_t loginuid)
{
	unsigned int sessionid = AUDIT_SID_UNSET;

	/* Unset: a login program may set it; set: only an audit administrator changes it. */
	if (uid_valid(audit_get_loginuid(current)) && !capable(CAP_AUDIT_CONTROL))
		return -EPERM;
	if (uid_valid(loginuid)) {
		sessionid = (unsigned int)atomic_inc_return(&session_id);
		if (unlikely(sessionid == AUDIT_SID_UNSET))
			sessionid = (unsigned int)atomic_inc_return(&session_id);
	}
	/* Only the task itself writes these; readers see either value whole. */
	WRITE_ONCE(current->sessionid, sessionid);
	WRITE_ONCE(current->loginuid.val, loginuid.val);
	return 0;
}

} /* extern "C" */
