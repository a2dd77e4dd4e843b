// The unflattened tree's records as the host tests and the fuzzer see them
// (the kernel's headers clash with the C library's): the same layout as
// include/norva/of.h up to the fields read here, which view_check.cpp
// compares member by member with the kernel's.
#ifndef BOOT_TESTS_OF_HOST_H
#define BOOT_TESTS_OF_HOST_H

#ifndef NORVA_VIEW_CHECK
#include <cstdint>
#endif

struct property {
	char *name;
	int length;
	void *value;
	struct property *next;
};
struct device_node {
	const char *name;
	const char *type;
	uint32_t phandle;
	const char *full_name;
	struct property *properties;
	struct property *deadprops;
	struct device_node *parent;
	struct device_node *child;
	struct device_node *sibling;
	unsigned long _flags;
	void *data;
};

#endif
