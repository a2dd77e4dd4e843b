// What the boot tests share: blob loading and the recording boot-memory fake.
#ifndef BOOT_TESTS_BOOT_ENV_H
#define BOOT_TESTS_BOOT_ENV_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Reads BOOT_DTB_DIR/<name>.dtb into a buffer with room to grow.
std::vector<unsigned char> load_dtb(const char *name, size_t extra = 4096);

// Banks handed to memblock_add since the last reset, and the removals.
extern std::vector<std::pair<uint64_t, uint64_t>> g_banks;
void reset_banks();

extern std::vector<unsigned char> g_seed;

// Zeroed boot memory, as the memblock allocator hands it out: never given
// back while the process runs, like the kernel's, so it stays reachable.
void *boot_alloc(size_t size);

#endif
