// Terminal input auditing and its fixture (audit_kside.cpp) as the tests
// see them: the calling process's audit settings, two terminals and a pty
// master, and the records the audit log received, as text.
#pragma once

#ifndef NORVA_VIEW_CHECK
#include <cstddef>
#endif

struct tty_struct;

extern "C" {
void tty_audit_add_data(struct tty_struct *tty, const void *data, size_t size);
int tty_audit_push(void);
void tty_audit_tiocsti(struct tty_struct *tty, char ch);
void tty_audit_exit(void);

// A fresh process (no buffer) with these audit_tty bits; auditing globally on or off.
void fx_reset(unsigned int audit_tty, int enabled);
// Terminal 0 and 1: serial lines 4:64 and 4:65; 2: a pty master 128:0.
struct tty_struct *fx_tty(int which);
void fx_set_lflag(int which, unsigned int lflag);
int fx_records(void);
const char *fx_record(int i);
}
