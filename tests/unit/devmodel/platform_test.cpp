// The platform bus: device names by id, claimed register ranges, the match
// rules (override, ID table, name), and devices populated from a
// dtc-compiled device tree.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devmodel_host.h"
#include "host.h"

namespace {

constexpr int kEBUSY = 16, kEINVAL = 22;
constexpr unsigned int kIORESOURCE_MEM = 0x200;

class Platform : public ::testing::Test {
protected:
	void SetUp() override
	{
		dmx_boot();
		dmx_trace_clear();
		host_log_clear();
	}
};

TEST_F(Platform, NamesFollowTheIdAndAutomaticNumbersAreReused)
{
	int err;
	platform_device *a = dmx_pdev_add("foo", -2, 1, 0, &err);
	platform_device *b = dmx_pdev_add("foo", -2, 1, 0, &err);
	platform_device *s3 = dmx_pdev_add("serial", 3, 1, 0, &err);
	platform_device *s = dmx_pdev_add("serial", -1, 1, 0, &err);
	EXPECT_STREQ(dmx_pdev_name(a), "foo.0.auto");
	EXPECT_STREQ(dmx_pdev_name(b), "foo.1.auto");
	EXPECT_STREQ(dmx_pdev_name(s3), "serial.3");
	EXPECT_STREQ(dmx_pdev_name(s), "serial");
	EXPECT_STREQ(dmx_sysfs_link("bus/platform/devices/foo.1.auto"), "/devices/platform/foo.1.auto");

	char buf[64];
	ASSERT_GT(dmx_sysfs_read("devices/platform/serial.3/modalias", buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "platform:serial\n");

	dmx_pdev_unregister(a);
	platform_device *c = dmx_pdev_add("foo", -2, 1, 0, &err);
	EXPECT_STREQ(dmx_pdev_name(c), "foo.0.auto");
	for (platform_device *p : {b, c, s3, s})
		dmx_pdev_unregister(p);
}

TEST_F(Platform, OverlappingRangeIsBusyAndLeavesNothingClaimed)
{
	int err;
	platform_device *a = dmx_pdev_add("ram_a", -1, 0x80000000, 0x80000fff, &err);
	ASSERT_NE(a, nullptr);
	platform_device *b = dmx_pdev_add("ram_b", -1, 0x80000800, 0x80001fff, &err);
	EXPECT_EQ(b, nullptr);
	EXPECT_EQ(err, -kEBUSY);
	EXPECT_NE(host_log().find("ram_b: failed to claim resource 0"), std::string::npos);
	dmx_pdev_unregister(a);
	// The range is free again once its owner is gone.
	platform_device *c = dmx_pdev_add("ram_b", -1, 0x80000800, 0x80001fff, &err);
	ASSERT_NE(c, nullptr);
	dmx_pdev_unregister(c);
}

TEST_F(Platform, IdTableDecidesOverTheDriverNameAndOverrideDecidesOverBoth)
{
	platform_driver *by_table = dmx_pdrv_register("widget", "gadget");
	platform_driver *by_name = dmx_pdrv_register("gizmo", nullptr);
	int err;
	platform_device *widget = dmx_pdev_add("widget", -1, 1, 0, &err);
	platform_device *gadget = dmx_pdev_add("gadget", -1, 1, 0, &err);
	platform_device *gizmo = dmx_pdev_add("gizmo", -1, 1, 0, &err);
	EXPECT_STREQ(dmx_dev_driver(dmx_pdev_dev(widget)), ""); // the table lacks "widget"
	EXPECT_STREQ(dmx_dev_driver(dmx_pdev_dev(gadget)), "widget");
	EXPECT_STREQ(dmx_dev_driver(dmx_pdev_dev(gizmo)), "gizmo");

	char buf[64];
	ASSERT_GT(dmx_sysfs_read("devices/platform/widget/driver_override", buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "(null)\n");
	EXPECT_EQ(dmx_sysfs_write("devices/platform/widget/driver_override", "gizmo\n"), 6);
	ASSERT_GT(dmx_sysfs_read("devices/platform/widget/driver_override", buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "gizmo\n");
	EXPECT_EQ(dmx_dev_attach(dmx_pdev_dev(widget)), 1);
	EXPECT_STREQ(dmx_dev_driver(dmx_pdev_dev(widget)), "gizmo");
	EXPECT_EQ(dmx_sysfs_write("devices/platform/widget/driver_override", std::string(4095, 'x').c_str()),
		  -kEINVAL);
	EXPECT_EQ(dmx_sysfs_write("devices/platform/widget/driver_override", "\n"), 1);
	ASSERT_GT(dmx_sysfs_read("devices/platform/widget/driver_override", buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "(null)\n");

	for (platform_device *p : {widget, gadget, gizmo})
		dmx_pdev_unregister(p);
	dmx_pdrv_unregister(by_name);
	dmx_pdrv_unregister(by_table);
}

TEST_F(Platform, OneTimeProbeBindsPresentDevicesOnlyAndWithoutAnyItFails)
{
	platform_driver *drv;
	EXPECT_EQ(dmx_pdrv_probe_once("absent", &drv), -19);
	EXPECT_EQ(dmx_sysfs_kind("bus/platform/drivers/absent"), 0);

	int err;
	platform_device *now = dmx_pdev_add("present", -1, 1, 0, &err);
	ASSERT_EQ(dmx_pdrv_probe_once("present", &drv), 0);
	EXPECT_STREQ(dmx_dev_driver(dmx_pdev_dev(now)), "present");
	EXPECT_EQ(dmx_sysfs_kind("bus/platform/drivers/present/bind"), 0); // no bind files
	platform_device *later = dmx_pdev_add("present", 1, 1, 0, &err);
	EXPECT_STREQ(dmx_dev_driver(dmx_pdev_dev(later)), "");
	dmx_pdev_unregister(later);
	dmx_pdev_unregister(now);
	dmx_pdrv_unregister(drv);
}

std::vector<char> read_blob(const char *path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Platform, DeviceTreeNodesBecomeDevicesNamedByTheirTranslatedAddress)
{
	static std::vector<char> blob = read_blob(DEVMODEL_DTB);
	ASSERT_FALSE(blob.empty());
	ASSERT_TRUE(dmx_dt_load(blob.data()));
	ASSERT_EQ(dmx_dt_populate(), 0);

	EXPECT_EQ(dmx_sysfs_kind("devices/platform/soc"), 1);
	EXPECT_EQ(dmx_sysfs_kind("devices/platform/soc/10001000.uart"), 1);
	EXPECT_EQ(dmx_sysfs_kind("devices/platform/50000000.leaf"), 1);
	// Only buses are descended into; disabled, compatible-less and skipped nodes get no device.
	EXPECT_EQ(dmx_sysfs_kind("devices/platform/50000000.leaf/child"), 0);
	EXPECT_EQ(dmx_platform_find("10003000.disabled"), nullptr);
	EXPECT_EQ(dmx_platform_find("10004000.nocompat"), nullptr);
	EXPECT_EQ(dmx_platform_find("soc:opp-table"), nullptr);

	device *uart = dmx_platform_find("10001000.uart");
	ASSERT_NE(uart, nullptr);
	uint64_t start, end;
	ASSERT_EQ(dmx_platform_resource(uart, kIORESOURCE_MEM, 0, &start, &end), 0);
	EXPECT_EQ(start, 0x10001000u);
	EXPECT_EQ(end, 0x100010ffu);
	ASSERT_EQ(dmx_platform_resource(uart, kIORESOURCE_MEM, 1, &start, &end), 0);
	EXPECT_EQ(start, 0x10002000u);

	char buf[512];
	ASSERT_GT(dmx_sysfs_read("devices/platform/soc/10001000.uart/modalias", buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "of:NuartT<NULL>Ctest,uart\n");
	ASSERT_GT(dmx_sysfs_read("devices/platform/soc/10001000.uart/uevent", buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "OF_NAME=uart\nOF_FULLNAME=/soc/uart@1000\nOF_COMPATIBLE_0=test,uart\n"
			  "OF_COMPATIBLE_N=1\nMODALIAS=of:NuartT<NULL>Ctest,uart\n");
	dmx_dev_put(uart);

	// Populating again creates nothing twice.
	ASSERT_EQ(dmx_dt_populate(), 0);

	device *soc = dmx_platform_find("soc");
	ASSERT_NE(soc, nullptr);
	dmx_dt_depopulate(soc);
	EXPECT_EQ(dmx_sysfs_kind("devices/platform/soc/10001000.uart"), 0);
	EXPECT_EQ(dmx_sysfs_kind("devices/platform/soc"), 1);
	dmx_dev_put(soc);
}

} // namespace

namespace {

// Connections declared by device names: the other end by either endpoint,
// the connection name when one is asked for, and -EPROBE_DEFER while the
// other device is missing.
TEST_F(Platform, ConnectionsFindTheOtherEndByName)
{
	int err;
	platform_device *phy = dmx_pdev_add("phy", -1, 1, 0, &err);
	platform_device *ctl = dmx_pdev_add("ctl", -1, 1, 0, &err);
	platform_device *lone = dmx_pdev_add("lone", -1, 1, 0, &err);
	device_connection *unnamed = dmx_devcon_add("ctl", "phy", nullptr);
	device_connection *usb = dmx_devcon_add("ghost", "phy", "usb");

	struct Row {
		platform_device *from;
		const char *con_id;
		platform_device *want;
		int err;
	} rows[] = {
		{phy, nullptr, ctl, 0},	   // endpoint 1 gets endpoint 0's device
		{ctl, nullptr, phy, 0},
		{phy, "usb", nullptr, -517}, // the unnamed connection is passed over; "ghost" is not there
		{ctl, "usb", nullptr, 0},    // named in no "usb" connection
		{ctl, "other", nullptr, 0},
		{lone, nullptr, nullptr, 0},
	};
	for (const Row &r : rows) {
		device *got = dmx_devcon_find(dmx_pdev_dev(r.from), r.con_id, &err);
		EXPECT_EQ(got, r.want ? dmx_pdev_dev(r.want) : nullptr) << dmx_pdev_name(r.from) << " " << (r.con_id ? r.con_id : "-");
		EXPECT_EQ(err, r.err) << dmx_pdev_name(r.from) << " " << (r.con_id ? r.con_id : "-");
		if (got)
			dmx_dev_put(got);
	}

	dmx_devcon_remove(unnamed);
	EXPECT_EQ(dmx_devcon_find(dmx_pdev_dev(phy), nullptr, &err), nullptr);
	EXPECT_EQ(err, -517); // only the "usb" connection is left
	dmx_devcon_remove(usb);
	for (platform_device *p : {phy, ctl, lone})
		dmx_pdev_unregister(p);
}

} // namespace
