// The graph of ports and endpoints over a tree compiled by dtc: endpoint
// iteration across ports, look-up by numbers, remote ends and their owning
// devices; phandle lists; and addresses carried through nested "ranges".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "boot_env.h"
#include "host.h"
#include "of_host.h"

struct of_endpoint {
	uint32_t port;
	uint32_t id;
	const device_node *local_node;
};

extern "C" {
bool early_init_dt_verify(void *params);
void unflatten_device_tree(void);
struct device_node *of_find_node_by_path(const char *path);
struct device_node *of_parse_phandle(const struct device_node *np, const char *phandle_name, int index);
int of_graph_parse_endpoint(const struct device_node *node, struct of_endpoint *endpoint);
struct device_node *of_graph_get_port_by_id(struct device_node *parent, uint32_t id);
struct device_node *of_graph_get_next_endpoint(const struct device_node *parent, struct device_node *prev);
struct device_node *of_graph_get_endpoint_by_regs(const struct device_node *parent, int port_reg, int reg);
int of_graph_get_endpoint_count(const struct device_node *np);
struct device_node *of_graph_get_remote_endpoint(const struct device_node *node);
struct device_node *of_graph_get_port_parent(struct device_node *node);
struct device_node *of_graph_get_remote_port(const struct device_node *node);
struct device_node *of_graph_get_remote_node(const struct device_node *node, uint32_t port, uint32_t endpoint);
const uint32_t *of_get_address(struct device_node *dev, int index, uint64_t *size, unsigned *flags);
uint64_t of_translate_address(struct device_node *dev, const uint32_t *in_addr);
}

namespace {

class Graph : public ::testing::Test {
protected:
	std::vector<unsigned char> blob;

	void SetUp() override
	{
		blob = load_dtb("graph");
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

TEST_F(Graph, EndpointsOfAllPortsInOrderAndByNumbers)
{
	device_node *sensor = node("/sensor");
	device_node *a = node("/sensor/ports/port@0/endpoint@0"), *b = node("/sensor/ports/port@0/endpoint@1"),
		    *c = node("/sensor/ports/port@1/endpoint");
	std::vector<device_node *> seen;
	for (device_node *ep = of_graph_get_next_endpoint(sensor, nullptr); ep;
	     ep = of_graph_get_next_endpoint(sensor, ep))
		seen.push_back(ep);
	// The child of "not-a-port" is no endpoint.
	EXPECT_EQ(seen, (std::vector<device_node *>{a, b, c}));
	EXPECT_EQ(of_graph_get_endpoint_count(sensor), 3);

	struct {
		int port, id;
		device_node *want;
	} rows[] = {{1, -1, c}, {-1, 1, b}, {0, 0, a}, {-1, -1, a}, {1, 1, nullptr}, {2, -1, nullptr}};
	for (auto &r : rows)
		EXPECT_EQ(of_graph_get_endpoint_by_regs(sensor, r.port, r.id), r.want) << r.port << "," << r.id;

	of_endpoint e = {7, 7, nullptr};
	EXPECT_EQ(of_graph_parse_endpoint(c, &e), 0);
	EXPECT_EQ(e.port, 1u); // from the port's "reg"; the endpoint has none: 0
	EXPECT_EQ(e.id, 0u);
	EXPECT_EQ(e.local_node, c);
	EXPECT_EQ(of_graph_get_port_by_id(sensor, 1), node("/sensor/ports/port@1"));
	EXPECT_EQ(of_graph_get_port_by_id(sensor, 3), nullptr);

	host_log_clear();
	EXPECT_EQ(of_graph_get_next_endpoint(node("/lonely"), nullptr), nullptr);
	// (The host's printk does not expand the node's name.)
	EXPECT_NE(host_log().find("OF: graph: no port node found in "), std::string::npos) << host_log();
}

TEST_F(Graph, RemoteEndsAndTheirDevices)
{
	device_node *sensor = node("/sensor"), *a = node("/sensor/ports/port@0/endpoint@0");
	EXPECT_EQ(of_graph_get_remote_endpoint(a), node("/capture/port/endpoint"));
	EXPECT_EQ(of_graph_get_remote_port(a), node("/capture/port"));
	// Past "ports" to the device, or straight from a port that is a direct child.
	EXPECT_EQ(of_graph_get_port_parent(a), sensor);
	EXPECT_EQ(of_graph_get_port_parent(node("/capture/port/endpoint")), node("/capture"));
	EXPECT_EQ(of_graph_get_port_parent(nullptr), nullptr);

	EXPECT_EQ(of_graph_get_remote_node(sensor, 0, 0), node("/capture"));
	EXPECT_EQ(of_graph_get_remote_node(sensor, 0, 1), node("/panel"));
	EXPECT_EQ(of_graph_get_remote_node(sensor, 1, 0), nullptr); // "off" is disabled
	EXPECT_EQ(of_graph_get_remote_node(sensor, 5, 0), nullptr);
	EXPECT_EQ(of_graph_get_remote_node(node("/panel"), 0, 0), sensor);
}

TEST_F(Graph, PhandleListsStayInsideTheProperty)
{
	device_node *a = node("/sensor/ports/port@0/endpoint@0");
	EXPECT_EQ(of_parse_phandle(a, "remote-endpoint", 0), node("/capture/port/endpoint"));
	EXPECT_EQ(of_parse_phandle(a, "remote-endpoint", 1), nullptr);
	EXPECT_EQ(of_parse_phandle(a, "remote-endpoint", -1), nullptr);
	EXPECT_EQ(of_parse_phandle(a, "reg", 0), nullptr); // 0 names no node
	EXPECT_EQ(of_parse_phandle(a, "absent", 0), nullptr);
}

TEST_F(Graph, AddressesThroughNestedRanges)
{
	const uint64_t bad = ~0ULL;
	struct {
		const char *path;
		uint64_t want;
	} rows[] = {
		{"/bus-b@80000000/bus-a@10000/dev@1,100", 0x80000100},
		{"/bus-b@80000000/bus-a@10000", 0x80000000},
		{"/bus-b@80000000/bus-a@10000/outside@2,0", bad}, // in no range of bus a
		{"/bus-b@80000000/no-ranges/dev@0", bad},	  // a bus without "ranges" ends translation
	};
	for (auto &r : rows) {
		device_node *np = node(r.path);
		uint64_t size = 0;
		const uint32_t *reg = of_get_address(np, 0, &size, nullptr);
		ASSERT_NE(reg, nullptr) << r.path;
		EXPECT_EQ(of_translate_address(np, reg), r.want) << r.path;
	}
}

} // namespace
