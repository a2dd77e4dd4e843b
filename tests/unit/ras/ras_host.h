// The kernel-side helpers of the RAS tests (ras_kside.cpp, which view_check.cpp
// compiles with this view).
#pragma once
#ifndef NORVA_VIEW_CHECK
#include <stddef.h>
#endif

extern "C" {
// debugfs stand-in: whether the directory, then the file, can be made.
void kras_debugfs_reset(bool dir_ok, bool file_ok);
int kras_init(void);
// The file made: its name, parent's name and mode, or 0 when none.
unsigned kras_file_mode(void);
const char *kras_file_name(void);
const char *kras_file_parent(void);
// Opens, reads from, and releases a handle on the file made (0..3).
int kras_open(int h);
long kras_read(int h, char *buf, size_t len);
int kras_release(int h);
int ras_userspace_consumers(void);
}
