// Fuzzes the boot path over device-tree blobs: a blob whose header checks
// out goes through the early scans (root cell counts, chosen, memory), is
// unflattened, and every property of every node is read with the numeric
// and string readers and used as a path. Nothing may read outside the blob
// or the properties, and no scan may fail to end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libfdt.h>
}

#include "../of_host.h"


extern "C" {
bool early_init_dt_verify(void *params);
bool early_init_dt_scan(void *params);
void unflatten_device_tree(void);
struct device_node *of_find_all_nodes(struct device_node *from);
struct device_node *of_find_node_opts_by_path(const char *path, const char **opts);
int of_device_is_compatible(const struct device_node *np, const char *compat);
int of_property_read_string(const struct device_node *np, const char *propname, const char **out);
int of_property_read_u32_index(const struct device_node *np, const char *propname, uint32_t index,
			       uint32_t *out_value);
int of_property_count_strings(const struct device_node *np, const char *propname);
extern struct device_node *of_root, *of_chosen, *of_aliases;

// What the scans hand to the rest of the boot.
uint64_t __pv_offset;
unsigned long __pv_phys_pfn_offset = 0x40000;
char boot_command_line[1024];
unsigned long initrd_start, initrd_end;
int initrd_below_start_ok;
int memblock_add(uint64_t, uint64_t) { return 0; }
int memblock_mark_hotplug(uint64_t, uint64_t) { return 0; }
void add_bootloader_randomness(const void *, unsigned int) {}
}

namespace {

std::vector<void *> boot_memory;

} // namespace

// Boot memory for the unflattened tree, given back after each input.
extern "C" void *memblock_virt_alloc_try_nid(uint64_t size, uint64_t, uint64_t, uint64_t, int)
{
	void *p = calloc(1, size ? size : 1);
	if (p)
		boot_memory.push_back(p);
	return p;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < sizeof(struct fdt_header) || size > (1u << 16))
		return 0;
	std::vector<uint64_t> buf((size + 7) / 8);
	memcpy(buf.data(), data, size);
	void *blob = buf.data();
	if (fdt_check_header(blob) || fdt_totalsize(blob) > size || !early_init_dt_verify(blob))
		return 0;

	early_init_dt_scan(blob);
	of_root = of_chosen = of_aliases = nullptr;
	unflatten_device_tree();

	for (device_node *np = of_root; np; np = of_find_all_nodes(np)) {
		of_device_is_compatible(np, "norva,test");
		for (property *pp = np->properties; pp; pp = pp->next) {
			const char *s, *opts;
			uint32_t v;

			of_property_count_strings(np, pp->name);
			for (uint32_t i : {0u, (uint32_t)pp->length / 4, 0x3fffffffu, 0xffffffffu})
				of_property_read_u32_index(np, pp->name, i, &v);
			if (!of_property_read_string(np, pp->name, &s))
				of_find_node_opts_by_path(s, &opts);
		}
	}

	for (void *p : boot_memory)
		free(p);
	boot_memory.clear();
	return 0;
}
