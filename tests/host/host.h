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

// The allocator double, for the other doubles built on it.
#include <cstddef>
extern "C" void *__kmalloc(size_t size, unsigned int flags);
extern "C" void kfree(const void *p);

// The workqueue pump and the RCU grace period.
#include "include/host_services.h"

#endif
