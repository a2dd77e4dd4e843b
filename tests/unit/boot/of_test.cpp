// Lookups and readers over an unflattened tree: paths with unit addresses
// and aliases, cell-count defaults, interrupt parents through cascaded and
// relaying nodes, and the bounds of the numeric and string readers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "boot_env.h"
#include "host.h"
#include "of_host.h"


struct of_phandle_args {
	struct device_node *np;
	int args_count;
	uint32_t args[16];
};

extern "C" {
bool early_init_dt_verify(void *params);
void unflatten_device_tree(void);
struct device_node *of_find_node_by_path(const char *path);
struct device_node *of_find_node_opts_by_path(const char *path, const char **opts);
struct property *of_find_property(const struct device_node *np, const char *name, int *lenp);
int of_n_addr_cells(struct device_node *np);
int of_n_size_cells(struct device_node *np);
const uint32_t *of_get_address(struct device_node *dev, int index, uint64_t *size, unsigned *flags);
uint64_t of_translate_address(struct device_node *dev, const uint32_t *in_addr);
int of_irq_parse_one(struct device_node *dev, int index, struct of_phandle_args *out_irq);
int of_device_is_compatible(const struct device_node *np, const char *compat);
bool of_device_is_available(const struct device_node *np);
int of_property_read_u32_index(const struct device_node *np, const char *propname, uint32_t index,
			       uint32_t *out_value);
int of_property_count_strings(const struct device_node *np, const char *propname);
}

namespace {

class OfTree : public ::testing::Test {
protected:
	std::vector<unsigned char> blob;

	void load(const char *name)
	{
		blob = load_dtb(name);
		ASSERT_TRUE(early_init_dt_verify(blob.data()));
		unflatten_device_tree();
	}
	static device_node *node(const char *path)
	{
		device_node *np = of_find_node_by_path(path);
		EXPECT_NE(np, nullptr) << path;
		return np;
	}
};

TEST_F(OfTree, PathsNameUnitAddressesAndAliases)
{
	load("lookups");
	EXPECT_NE(of_find_node_by_path("/cpus/cpu@0"), nullptr);
	EXPECT_EQ(of_find_node_by_path("/cpus/cpu"), nullptr) << "no unit address: no match";
	EXPECT_EQ(of_find_node_by_path("/soc/uart"), nullptr);
	EXPECT_EQ(of_find_node_by_path("/soc//uart@1000"), nullptr) << "empty component";

	device_node *uart = node("/soc/uart@1000");
	const char *opts = "unset";
	EXPECT_EQ(of_find_node_opts_by_path("serial0", &opts), uart);
	EXPECT_EQ(opts, nullptr);
	EXPECT_EQ(of_find_node_opts_by_path("serial0:115200n8", &opts), uart);
	EXPECT_STREQ(opts, "115200n8");
	EXPECT_EQ(of_find_node_by_path("serial0/badcompat"), node("/soc/uart@1000/badcompat"));
	EXPECT_EQ(of_find_node_opts_by_path("/soc/uart@1000:opt/x", &opts), uart);
	EXPECT_STREQ(opts, "opt/x");
	EXPECT_EQ(of_find_node_by_path("serial1"), nullptr);
	EXPECT_EQ(of_find_node_by_path("relative"), nullptr) << "alias values are absolute paths";
}

TEST_F(OfTree, CellCountsDefaultToOneAddressCell)
{
	load("nocells");
	device_node *dev = node("/bus/dev");
	EXPECT_EQ(of_n_addr_cells(dev), 1);
	EXPECT_EQ(of_n_size_cells(dev), 1);
	uint64_t size = 0;
	const uint32_t *reg = of_get_address(dev, 1, &size, nullptr);
	ASSERT_NE(reg, nullptr);
	EXPECT_EQ(size, 0x20u);
	EXPECT_EQ(of_translate_address(dev, reg), 0x2000u);
}

TEST_F(OfTree, InterruptParents)
{
	load("lookups");
	device_node *gic = node("/intc@100"), *cascade = node("/soc/intc@2000");
	struct Row {
		const char *path;
		device_node *parent;
		int cells;
		uint32_t first;
	};
	for (Row r : {Row{"/soc/uart@1000", gic, 3, 0},
		      /* Under a cascaded controller: that controller, not its own parent. */
		      Row{"/soc/intc@2000/child", cascade, 1, 3},
		      /* Through a node without #interrupt-cells. */
		      Row{"/soc/relayed", cascade, 1, 7},
		      Row{"/soc/intc@2000", gic, 3, 0}}) {
		of_phandle_args a = {};
		ASSERT_EQ(of_irq_parse_one(node(r.path), 0, &a), 0) << r.path;
		EXPECT_EQ(a.np, r.parent) << r.path;
		EXPECT_EQ(a.args_count, r.cells) << r.path;
		EXPECT_EQ(a.args[0], r.first) << r.path;
	}

	/* Links that come round give no parent, and the search ends. */
	for (const char *path : {"/soc/loop-a", "/soc/self"}) {
		of_phandle_args a = {};
		EXPECT_EQ(of_irq_parse_one(node(path), 0, &a), -EINVAL) << path;
	}

	/* A cell count shorter than one cell is no count. */
	property *pp = of_find_property(gic, "#interrupt-cells", nullptr);
	ASSERT_NE(pp, nullptr);
	pp->length = 2;
	of_phandle_args a = {};
	EXPECT_EQ(of_irq_parse_one(node("/soc/uart@1000"), 0, &a), -EINVAL);
	pp->length = 4;
}

TEST_F(OfTree, InterruptMapsTranslateThroughTheirMask)
{
	load("irqmap");
	device_node *gic = node("/intc@100"), *pic = node("/pic@200");
	struct Row {
		const char *path;
		int index;
		int err;
		device_node *parent;
		int cells;
		uint32_t first, second;
	} rows[] = {
		{"/nexus@1000/slot0@0", 0, 0, gic, 3, 0, 10},
		/* The mask clears the address's low bits and the pin's high ones. */
		{"/nexus@1000/slot1@1ff", 0, 0, gic, 3, 0, 11},
		{"/nexus@1000/slot1@1ff", 1, 0, pic, 1, 5, 0},
		{"/nexus@1000/slot2@200", 0, -EINVAL, nullptr, 0, 0, 0}, /* no entry */
		{"/nexus@1000/noreg", 0, -EINVAL, nullptr, 0, 0, 0},	  /* the map needs a unit address */
		/* Without a mask every bit counts. */
		{"/exact@2000/dev@5", 0, 0, pic, 1, 8, 0},
		{"/exact@2000/dev@105", 0, -EINVAL, nullptr, 0, 0, 0},
		/* An entry whose controller is disabled is passed over. */
		{"/skipoff@3000/dev@0", 0, 0, pic, 1, 4, 0},
	};
	for (const Row &r : rows) {
		of_phandle_args a = {};
		EXPECT_EQ(of_irq_parse_one(node(r.path), r.index, &a), r.err) << r.path << " " << r.index;
		if (r.err)
			continue;
		EXPECT_EQ(a.np, r.parent) << r.path;
		EXPECT_EQ(a.args_count, r.cells) << r.path;
		EXPECT_EQ(a.args[0], r.first) << r.path;
		if (r.cells > 1)
			EXPECT_EQ(a.args[1], r.second) << r.path;
	}
}

TEST_F(OfTree, ReadersStayInsideTheProperty)
{
	load("lookups");
	device_node *uart = node("/soc/uart@1000");
	uint32_t v = 99;
	EXPECT_EQ(of_property_read_u32_index(uart, "cells", 1, &v), 0);
	EXPECT_EQ(v, 2u);
	for (uint32_t index : {2u, 0x3fffffffu, 0xffffffffu})
		EXPECT_EQ(of_property_read_u32_index(uart, "cells", index, &v), -EOVERFLOW) << index;
	EXPECT_EQ(of_property_read_u32_index(uart, "absent", 0, &v), -EINVAL);
	EXPECT_EQ(v, 2u);

	EXPECT_EQ(of_property_count_strings(uart, "strings"), 2);
	EXPECT_EQ(of_property_count_strings(uart, "compatible"), 2);
	EXPECT_EQ(of_property_count_strings(uart, "unterminated"), -EILSEQ);
	EXPECT_EQ(of_property_count_strings(uart, "absent"), -EINVAL);
	EXPECT_EQ(of_property_count_strings(node("/intc@100"), "interrupt-controller"), -ENODATA);

	EXPECT_GT(of_device_is_compatible(uart, "generic-uart"), 0);
	/* "gen" without its NUL does not match, nor is it read past. */
	EXPECT_EQ(of_device_is_compatible(node("/soc/uart@1000/badcompat"), "gen"), 0);
	/* Nor is a status "ok" without its NUL. */
	EXPECT_TRUE(of_device_is_available(uart));
	EXPECT_FALSE(of_device_is_available(node("/soc/uart@1000/badcompat")));
}

} // namespace
