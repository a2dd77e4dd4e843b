// The configuration bus: a function's topology comes from its node or the
// nearest ancestor, with the master site standing in for site 0xf and no
// lookup before the master is known; bridges are devices of one class; the
// start-up walk populates each config bus under its bridge and stops at a
// bus whose bridge is missing; a function's register map comes from its
// parent bridge and goes back to it when released.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host.h"

struct device;
struct device_node;
struct regmap;

struct vexpress_config_bridge_ops {
	regmap *(*regmap_init)(device *dev, void *context);
	void (*regmap_exit)(regmap *regmap, void *context);
};

extern "C" {
extern device_node *ks_node_root, *ks_node_plain, *ks_node_mcc, *ks_node_osc, *ks_node_late;
void ks_build(void);
int ks_class_create_count(void);
device *ks_register_bridge(const vexpress_config_bridge_ops *ops, void *context);
const char *ks_name(device *dev);
device *ks_parent(device *dev);
device *ks_sysreg(void);
int ks_start(void);
int ks_populated_count(device_node **nodes, device **parents);
int ks_put_count(void);
device *ks_function_device(device *parent);
void ks_release(void);
void vexpress_config_set_master(uint32_t site);
int vexpress_config_get_topo(device_node *node, uint32_t *site, uint32_t *position, uint32_t *dcc);
regmap *devm_regmap_init_vexpress_config(device *dev);
}

namespace {

constexpr int E_NODEV = -19, E_INVAL = -22;

// A bridge whose maps are tokens, recording what it is asked.
device *asked_dev;
void *asked_context;
regmap *exited_map;
void *exited_context;
regmap *token = reinterpret_cast<regmap *>(0x1000);

regmap *fake_init(device *dev, void *context)
{
	asked_dev = dev;
	asked_context = context;
	return token;
}
void fake_exit(regmap *map, void *context)
{
	exited_map = map;
	exited_context = context;
}
const vexpress_config_bridge_ops fake_ops = {fake_init, fake_exit};

// One test: the master site, the class and the walk are global and only
// ever go forward, as on a booting machine.
TEST(VexpressConfig, FromBootToFunctionMaps)
{
	ks_build();
	uint32_t site = 9, position = 9, dcc = 9;

	// Before the system registers name the master site no lookup succeeds,
	// not even for a node whose site is given.
	host_log_clear();
	EXPECT_EQ(vexpress_config_get_topo(ks_node_osc, &site, &position, &dcc), E_INVAL);
	EXPECT_EQ(site, 2u);
	EXPECT_NE(host_log().find("WARNING"), std::string::npos);

	vexpress_config_set_master(1);
	struct {
		device_node *node;
		uint32_t site, position, dcc;
	} cases[] = {
		{ks_node_osc, 2, 3, 5},	  // site and dcc from the bus, position its own
		{ks_node_root, 1, 0, 0},  // 0xf: the master site
		{ks_node_plain, 0, 0, 0}, // nothing on the way up
	};
	for (auto &c : cases) {
		EXPECT_EQ(vexpress_config_get_topo(c.node, &site, &position, &dcc), 0);
		EXPECT_EQ(site, c.site);
		EXPECT_EQ(position, c.position);
		EXPECT_EQ(dcc, c.dcc);
	}

	// A function device whose parent is no bridge gets no map.
	device *sysreg = ks_sysreg();
	host_log_clear();
	EXPECT_EQ((intptr_t)devm_regmap_init_vexpress_config(sysreg), E_NODEV);
	EXPECT_NE(host_log().find("WARNING"), std::string::npos);

	// Bridges: one class for all, named after their parent.
	int context;
	device *bridge = ks_register_bridge(&fake_ops, &context);
	ASSERT_NE(bridge, nullptr);
	EXPECT_STREQ(ks_name(bridge), "sysreg.bridge");
	EXPECT_EQ(ks_parent(bridge), sysreg);
	EXPECT_EQ(ks_class_create_count(), 1);
	int other_context;
	device *second = ks_register_bridge(&fake_ops, &other_context);
	EXPECT_NE(second, bridge);
	EXPECT_EQ(ks_class_create_count(), 1);

	// The walk populates the first bus under its bridge, then stops at the
	// bus whose bridge node has no bridge: the later bus stays empty.
	host_log_clear();
	EXPECT_EQ(ks_start(), E_NODEV);
	EXPECT_NE(host_log().find("WARNING"), std::string::npos);
	device_node *nodes[4];
	device *parents[4];
	ASSERT_EQ(ks_populated_count(nodes, parents), 1);
	EXPECT_EQ(nodes[0], ks_node_mcc);
	EXPECT_EQ(parents[0], bridge);
	EXPECT_EQ(ks_put_count(), 1); // the search's reference is dropped

	// A function under the bridge: its map comes from the bridge with the
	// bridge's context, and releasing the device hands it back.
	device *fdev = ks_function_device(bridge);
	EXPECT_EQ(devm_regmap_init_vexpress_config(fdev), token);
	EXPECT_EQ(asked_dev, fdev);
	EXPECT_EQ(asked_context, &context);
	EXPECT_EQ(exited_map, nullptr);
	ks_release();
	EXPECT_EQ(exited_map, token);
	EXPECT_EQ(exited_context, &context);
}

} // namespace
