// SPDX-License-Identifier: GPL-2.0
/*
 * The auditing fixture: one process (its task, signal record and
 * credentials), three terminals, and an audit log that keeps each record's
 * text: the formatted parts, untrusted strings quoted, data in hex.
 */
#include <norva/audit.h>
#include <norva/bug.h>
#include <norva/cred.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/tty.h>
#include <norva/tty_audit.h>
#include <norva/user_namespace.h>

#include <norva/stdarg.h>

static struct task_struct fx_task;
static struct signal_struct fx_signal;
static struct cred fx_cred;
static struct tty_driver fx_serial, fx_ptm;
static struct tty_struct fx_ttys[3];

#define FX_MAX_RECORDS 16
#define FX_RECORD_LEN 12000
static char fx_log[FX_MAX_RECORDS][FX_RECORD_LEN];
static int fx_nrecords;
static struct audit_buffer *const fx_ab = (struct audit_buffer *)&fx_nrecords;
static char fx_open[FX_RECORD_LEN];
static size_t fx_len;

extern "C" {

struct user_namespace init_user_ns;
u32 audit_enabled;

struct task_struct *get_current(void) { return &fx_task; }
/* The thread the mutex code runs on; no mutex here is ever contended. */
union thread_union init_thread_union __aligned(THREAD_SIZE);
int wake_up_process(struct task_struct *p) { BUG(); }

uid_t from_kuid(struct user_namespace *to, kuid_t uid) { return uid.val; }

char *__get_task_comm(char *buf, size_t buf_size, struct task_struct *tsk)
{
	strscpy(buf, tsk->comm, buf_size);
	return buf;
}

kuid_t audit_get_loginuid(struct task_struct *tsk) { return KUIDT_INIT(1000); }
unsigned int audit_get_sessionid(struct task_struct *tsk) { return 3; }

struct audit_buffer *audit_log_start(struct audit_context *ctx, gfp_t gfp_mask, int type)
{
	if (type != AUDIT_TTY)
		return nullptr;
	fx_len = 0;
	fx_open[0] = 0;
	return fx_ab;
}

void audit_log_format(struct audit_buffer *ab, const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	fx_len += vscnprintf(fx_open + fx_len, sizeof(fx_open) - fx_len, fmt, args);
	va_end(args);
}

void audit_log_untrustedstring(struct audit_buffer *ab, const char *string)
{
	audit_log_format(ab, "\"%s\"", string);
}

void audit_log_n_hex(struct audit_buffer *ab, const unsigned char *buf, size_t len)
{
	for (size_t i = 0; i < len; i++)
		audit_log_format(ab, "%02X", buf[i]);
}

void audit_log_end(struct audit_buffer *ab)
{
	if (fx_nrecords < FX_MAX_RECORDS)
		strscpy(fx_log[fx_nrecords++], fx_open, FX_RECORD_LEN);
}

void audit_log_lost(const char *message) {}

void fx_reset(unsigned int audit_tty, int enabled)
{
	/* The previous process's buffer goes as at its exit. */
	if (fx_task.signal)
		tty_audit_exit();
	memset(&fx_signal, 0, sizeof(fx_signal));
	fx_signal.audit_tty = audit_tty;
	fx_task.signal = &fx_signal;
	fx_task.pid = 42;
	fx_cred.uid = KUIDT_INIT(7);
	fx_task.real_cred = &fx_cred;
	strscpy(fx_task.comm, "login", sizeof(fx_task.comm));
	audit_enabled = (u32)enabled;
	fx_nrecords = 0;

	fx_serial.type = TTY_DRV_TYPE_SERIAL;
	fx_serial.major = 4;
	fx_serial.minor_start = 64;
	fx_ptm.type = TTY_DRV_TYPE_PTY;
	fx_ptm.subtype = PTY_SUBTYPE_MASTER;
	fx_ptm.major = 128;
	for (int i = 0; i < 3; i++) {
		fx_ttys[i].driver = i == 2 ? &fx_ptm : &fx_serial;
		fx_ttys[i].index = i == 1 ? 1 : 0;
		fx_ttys[i].termios.c_lflag = ICANON | ECHO;
	}
}

struct tty_struct *fx_tty(int which) { return &fx_ttys[which]; }
void fx_set_lflag(int which, unsigned int lflag) { fx_ttys[which].termios.c_lflag = lflag; }
int fx_records(void) { return fx_nrecords; }
const char *fx_record(int i) { return fx_log[i]; }

} /* extern "C" */
