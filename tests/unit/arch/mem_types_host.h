// The memory-type table shared by the arch tests: built once per process,
// as on an SMP ARMv7 processor from the boot tables' block bits.
#ifndef TESTS_UNIT_ARCH_MEM_TYPES_HOST_H
#define TESTS_UNIT_ARCH_MEM_TYPES_HOST_H

#include <cstdint>
#include <string>

#include "host.h"

struct mem_type {
	uint64_t prot_pte;
	uint64_t prot_pte_s2;
	uint64_t prot_l1;
	uint64_t prot_sect;
	unsigned int domain;
};

extern "C" {
const mem_type *get_mem_type(unsigned int type);
void init_default_cache_policy(unsigned long pmd);
void build_mem_type_table(void);
}

// The block bits of the boot page tables (the processor record's value).
constexpr unsigned long kBootBlockFlags = 0x71d;

// The log of the one build, for the tests of what it prints.
inline std::string &mem_types_build_log()
{
	static std::string log;
	return log;
}

inline void build_mem_types_once()
{
	static bool built;
	if (built)
		return;
	built = true;
	host_log_clear();
	init_default_cache_policy(kBootBlockFlags);
	build_mem_type_table();
	mem_types_build_log() = host_log();
}

inline const mem_type *dev_shared() { return get_mem_type(0); }

#endif
