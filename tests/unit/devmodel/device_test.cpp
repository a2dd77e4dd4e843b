// Devices: naming, their place in sysfs (class glue directories, the
// "virtual" directory), the "dev" file and number links, the uevent file,
// class devices made by device_create.
#include <gtest/gtest.h>

#include <string>

#include "devmodel_host.h"
#include "host.h"

namespace {

constexpr int KERNFS_DIR = 1, KERNFS_FILE = 2, KERNFS_LINK = 4;

unsigned int mkdev(unsigned int major, unsigned int minor) { return major << 20 | minor; }

class Devices : public ::testing::Test {
protected:
	void SetUp() override
	{
		dmx_boot();
		dmx_trace_clear();
		host_warnings_clear();
	}
};

TEST_F(Devices, NamedByInitNameElseByBusNameAndIdElseRefused)
{
	device *named = dmx_dev_alloc("foo", nullptr, nullptr, nullptr, 0);
	dmx_dev_set_id(named, 3);
	ASSERT_EQ(dmx_dev_add(named), 0);
	EXPECT_STREQ(dmx_dev_name(named), "foo");

	device *numbered = dmx_dev_alloc(nullptr, nullptr, nullptr, nullptr, 0);
	dmx_dev_set_id(numbered, 3);
	ASSERT_EQ(dmx_dev_add(numbered), 0);
	EXPECT_STREQ(dmx_dev_name(numbered), "tb3");
	EXPECT_EQ(dmx_sysfs_kind("devices/tb3"), KERNFS_DIR);
	EXPECT_STREQ(dmx_sysfs_link("bus/tb/devices/tb3"), "/devices/tb3");
	EXPECT_STREQ(dmx_sysfs_link("devices/tb3/subsystem"), "/bus/tb");

	dmx_dev_unregister(numbered);
	dmx_dev_unregister(named);
	EXPECT_EQ(dmx_sysfs_kind("devices/tb3"), 0);
	EXPECT_EQ(dmx_sysfs_kind("bus/tb/devices/tb3"), 0);
	EXPECT_STREQ(dmx_trace(), "release tb3;release foo;");
}

TEST_F(Devices, UnnamedDeviceOfAClassFailsWithEinvalAndFreesItsPrivatePart)
{
	class_ *cls = dmx_class_create("nameless");
	device *dev = dmx_dev_alloc(nullptr, nullptr, nullptr, cls, 0);
	EXPECT_EQ(dmx_dev_add(dev), -22);
	EXPECT_FALSE(dmx_dev_has_private(dev));
	dmx_dev_put(dev);
	EXPECT_STREQ(dmx_trace(), "release (null);");
	dmx_class_destroy(cls);
}

TEST_F(Devices, ClassDevicesShareOneGlueDirectoryThatGoesWithTheLast)
{
	class_ *cls = dmx_class_create("tty_t");
	device *parent = dmx_dev_alloc("serial_t", nullptr, nullptr, nullptr, 0);
	ASSERT_EQ(dmx_dev_add(parent), 0);

	device *a = dmx_device_create(cls, parent, mkdev(4, 64), "ttyT0");
	device *b = dmx_device_create(cls, parent, mkdev(4, 65), "ttyT1");
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(dmx_sysfs_kind("devices/serial_t/tty_t/ttyT0"), KERNFS_DIR);
	EXPECT_EQ(dmx_sysfs_kind("devices/serial_t/tty_t/ttyT1"), KERNFS_DIR);
	EXPECT_STREQ(dmx_sysfs_link("class/tty_t/ttyT0"), "/devices/serial_t/tty_t/ttyT0");
	EXPECT_STREQ(dmx_sysfs_link("devices/serial_t/tty_t/ttyT0/device"), "/devices/serial_t");
	EXPECT_STREQ(dmx_sysfs_link("devices/serial_t/tty_t/ttyT0/subsystem"), "/class/tty_t");
	EXPECT_STREQ(dmx_sysfs_link("dev/char/4:64"), "/devices/serial_t/tty_t/ttyT0");

	char buf[64];
	ASSERT_EQ(dmx_sysfs_read("devices/serial_t/tty_t/ttyT1/dev", buf, sizeof(buf)), 5);
	EXPECT_STREQ(buf, "4:65\n");

	dmx_device_destroy(cls, mkdev(4, 64));
	EXPECT_EQ(dmx_sysfs_kind("devices/serial_t/tty_t"), KERNFS_DIR);
	EXPECT_EQ(dmx_sysfs_kind("dev/char/4:64"), 0);
	dmx_device_destroy(cls, mkdev(4, 65));
	EXPECT_EQ(dmx_sysfs_kind("devices/serial_t/tty_t"), 0);
	EXPECT_EQ(dmx_sysfs_kind("class/tty_t/ttyT1"), 0);

	dmx_dev_unregister(parent);
	dmx_class_destroy(cls);
	EXPECT_EQ(dmx_sysfs_kind("class/tty_t"), 0);
}

TEST_F(Devices, MovedClassDeviceChangesDirectoryAndDeviceLink)
{
	class_ *cls = dmx_class_create("mv_t");
	device *from = dmx_dev_alloc("mv_from", nullptr, nullptr, nullptr, 0);
	device *to = dmx_dev_alloc("mv_to", nullptr, nullptr, nullptr, 0);
	ASSERT_EQ(dmx_dev_add(from), 0);
	ASSERT_EQ(dmx_dev_add(to), 0);
	device *dev = dmx_device_create(cls, from, mkdev(7, 1), "mover");
	ASSERT_NE(dev, nullptr);
	ASSERT_EQ(dmx_dev_move(dev, to), 0);
	EXPECT_EQ(dmx_sysfs_kind("devices/mv_to/mv_t/mover"), KERNFS_DIR);
	EXPECT_EQ(dmx_sysfs_kind("devices/mv_from/mv_t"), 0); // its glue directory went with it
	EXPECT_STREQ(dmx_sysfs_link("devices/mv_to/mv_t/mover/device"), "/devices/mv_to");
	EXPECT_STREQ(dmx_sysfs_link("class/mv_t/mover"), "/devices/mv_to/mv_t/mover");
	dmx_device_destroy(cls, mkdev(7, 1));
	EXPECT_EQ(dmx_sysfs_kind("devices/mv_to/mv_t"), 0);
	dmx_dev_unregister(to);
	dmx_dev_unregister(from);
	dmx_class_destroy(cls);
}

TEST_F(Devices, ClassDeviceWithoutParentIsVirtualAndMajorZeroHasNoNumberFiles)
{
	class_ *cls = dmx_class_create("misc_t");
	device *dev = dmx_device_create(cls, nullptr, mkdev(0, 7), "lonely");
	ASSERT_NE(dev, nullptr);
	EXPECT_EQ(dmx_sysfs_kind("devices/virtual/misc_t/lonely"), KERNFS_DIR);
	EXPECT_EQ(dmx_sysfs_kind("devices/virtual/misc_t/lonely/uevent"), KERNFS_FILE);
	EXPECT_EQ(dmx_sysfs_kind("devices/virtual/misc_t/lonely/dev"), 0);
	EXPECT_EQ(dmx_sysfs_kind("dev/char/0:7"), 0);
	EXPECT_EQ(dmx_sysfs_kind("devices/virtual/misc_t/lonely/device"), 0);

	char buf[256];
	ASSERT_GE(dmx_sysfs_read("devices/virtual/misc_t/lonely/uevent", buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, ""); // no MAJOR/MINOR/DEVNAME without a major number
	dmx_device_destroy(cls, mkdev(0, 7));
	dmx_class_destroy(cls);
}

TEST_F(Devices, UeventFileListsTheDeviceVariablesAndNodeNameTurnsBangsToSlashes)
{
	class_ *cls = dmx_class_create("blk_t");
	device *dev = dmx_device_create(cls, nullptr, mkdev(104, 0), "cciss!c0d0");
	ASSERT_NE(dev, nullptr);
	char buf[256];
	ASSERT_GT(dmx_sysfs_read("devices/virtual/blk_t/cciss!c0d0/uevent", buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "MAJOR=104\nMINOR=0\nDEVNAME=cciss/c0d0\n");
	dmx_device_destroy(cls, mkdev(104, 0));
	dmx_class_destroy(cls);
}

TEST_F(Devices, OfflineOnceSendsOneEventAndAnOnlineChildBlocksTheParent)
{
	device *parent = dmx_dev_alloc("olp", nullptr, nullptr, nullptr, 0);
	ASSERT_EQ(dmx_dev_add(parent), 0);
	device *child = dmx_dev_alloc("olc", nullptr, parent, nullptr, 0);
	ASSERT_EQ(dmx_dev_add(child), 0);

	EXPECT_EQ(dmx_sysfs_write("devices/olp/online", "0"), -16); // the child is online
	uint64_t before = dmx_seqnum();
	EXPECT_EQ(dmx_sysfs_write("devices/olp/olc/online", "0"), 1);
	EXPECT_EQ(dmx_seqnum(), before + 1);
	EXPECT_EQ(dmx_sysfs_write("devices/olp/olc/online", "0"), 1); // already offline: no event
	EXPECT_EQ(dmx_seqnum(), before + 1);
	char buf[8];
	ASSERT_EQ(dmx_sysfs_read("devices/olp/olc/online", buf, sizeof(buf)), 2);
	EXPECT_STREQ(buf, "0\n");
	EXPECT_EQ(dmx_sysfs_write("devices/olp/online", "0"), 1);
	EXPECT_EQ(dmx_sysfs_write("devices/olp/online", "maybe"), -22);
	EXPECT_EQ(dmx_sysfs_write("devices/olp/olc/online", "1"), 1);
	EXPECT_STREQ(dmx_trace(), "offline olc;offline olp;online olc;");

	dmx_dev_unregister(child);
	dmx_dev_unregister(parent);
}

TEST_F(Devices, WritingAnUnknownActionToUeventFails)
{
	device *dev = dmx_dev_alloc("ue", nullptr, nullptr, nullptr, 0);
	ASSERT_EQ(dmx_dev_add(dev), 0);
	uint64_t before = dmx_seqnum();
	EXPECT_EQ(dmx_sysfs_write("devices/ue/uevent", "change"), 6);
	EXPECT_EQ(dmx_seqnum(), before + 1);
	host_log_clear();
	EXPECT_EQ(dmx_sysfs_write("devices/ue/uevent", "ad"), -22);
	EXPECT_NE(host_log().find("tb ue: uevent: failed to send synthetic uevent"), std::string::npos);
	EXPECT_EQ(dmx_seqnum(), before + 1);
	dmx_dev_unregister(dev);
}

} // namespace
