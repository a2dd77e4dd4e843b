// Services the host test doubles offer to tests.
#ifndef NORVA_TESTS_HOST_H
#define NORVA_TESTS_HOST_H

#include <string>

// Everything printk logged since the last clear, level markers included
// (the byte 0x01 and the level character).
const std::string &host_log();
void host_log_clear();

// The number of warnings (warn_slowpath_*) raised since the last clear.
int host_warnings();
void host_warnings_clear();

// The number of kmalloc blocks not yet freed.
extern "C" long host_kmalloc_live();

#endif
