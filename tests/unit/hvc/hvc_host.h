// The hypervisor console tests' view of the kernel side (hvc_kside.cpp):
// one back end whose channels all share the output and input strings the
// test sets, and the terminal records the fixture opens on channels.
#pragma once

#ifndef NORVA_VIEW_CHECK
#include <string>
#endif

extern "C" {
// Back end state: written bytes land in hv_out; put_chars takes at most
// hv_put_limit bytes per call (0: busy); get_chars hands out hv_in.
extern char hv_out[4096];
extern int hv_out_len;
extern int hv_put_limit;
extern char hv_in[4096];
extern int hv_in_len;

void hv_setup(void);
int hv_instantiate(unsigned int vtermno, int index);
// Allocates a channel; its index, or a negative error.
int hv_alloc(unsigned int vtermno, int outbuf_size);
void hv_console_write(const char *s, unsigned int n);
int hv_console_index(void);
int hv_open(int index);
int hv_write(int index, const char *s, int n);
int hv_write_room(int index);
int hv_wakeups(int index);
int hv_poll(int index);
// What reached the flip buffer and SysRq, in order.
const char *hv_events(void);
void hv_events_clear(void);
void hv_reset_timeout(void);
unsigned int hv_next_timeout(void);
}
