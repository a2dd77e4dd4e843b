// Binding: drivers tried in bus order, the probe results (bind, defer,
// silent refusal, logged failure), deferred probing across the late
// initcall, managed resources released newest first on failure and on
// unbind, and the bus files that bind, unbind and switch autoprobing.
#include <gtest/gtest.h>

#include <string>

#include "devmodel_host.h"
#include "host.h"

namespace {

constexpr int kEPROBE_DEFER = 517, kENODEV = 19, kENXIO = 6, kEIO = 5, kEBUSY = 16;

class Binding : public ::testing::Test {
protected:
	void SetUp() override
	{
		dmx_boot();
		dmx_trace_clear();
		host_log_clear();
	}
	device *add(const char *name, const char *compat)
	{
		device *d = dmx_dev_alloc(name, compat, nullptr, nullptr, 0);
		EXPECT_EQ(dmx_dev_add(d), 0);
		return d;
	}
};

TEST_F(Binding, ProbeResultsDecideWhetherTheNextDriverIsTried)
{
	struct Case {
		int result;
		bool warned;
	} cases[] = {{-kENODEV, false}, {-kENXIO, false}, {-kEIO, true}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.result);
		dmx_trace_clear();
		host_log_clear();
		dmx_driver *first = dmx_drv_register("first", "order", c.result, 0);
		dmx_driver *second = dmx_drv_register("second", "order", 0, 0);
		device *dev = add("ord0", "order");
		EXPECT_STREQ(dmx_trace(), "probe first ord0;probe second ord0;");
		EXPECT_STREQ(dmx_dev_driver(dev), "second");
		bool warned = host_log().find("first: probe of ord0 failed with error " + std::to_string(c.result)) !=
			      std::string::npos;
		EXPECT_EQ(warned, c.warned);
		dmx_dev_unregister(dev);
		dmx_drv_unregister(second);
		dmx_drv_unregister(first);
	}
}

TEST_F(Binding, FailedProbeReleasesItsResourcesNewestFirstAndUnbindDoesTheSame)
{
	dmx_driver *bad = dmx_drv_register("bad", "res", -kEIO, 3);
	dmx_driver *good = dmx_drv_register("good", "res", 0, 2);
	device *dev = add("res0", "res");
	EXPECT_STREQ(dmx_trace(), "probe bad res0;devres bad.2;devres bad.1;devres bad.0;probe good res0;");
	EXPECT_STREQ(dmx_dev_driver(dev), "good");
	EXPECT_STREQ(dmx_sysfs_link("devices/res0/driver"), "/bus/tb/drivers/good");
	EXPECT_STREQ(dmx_sysfs_link("bus/tb/drivers/good/res0"), "/devices/res0");

	dmx_trace_clear();
	dmx_dev_release_driver(dev);
	EXPECT_STREQ(dmx_trace(), "remove good res0;devres good.1;devres good.0;");
	EXPECT_STREQ(dmx_dev_driver(dev), "");
	EXPECT_EQ(dmx_sysfs_kind("devices/res0/driver"), 0);
	EXPECT_EQ(dmx_sysfs_kind("bus/tb/drivers/good/res0"), 0);
	dmx_dev_unregister(dev);
	dmx_drv_unregister(good);
	dmx_drv_unregister(bad);
}

TEST_F(Binding, ResourcesPresentBeforeProbingRefuseTheProbe)
{
	device *dev = add("early0", "early");
	ASSERT_EQ(dmx_dev_devres_action(dev, "held"), 0);
	dmx_trace_clear();
	dmx_driver *drv = dmx_drv_register("early", "early", 0, 0);
	EXPECT_STREQ(dmx_trace(), ""); // refused before the probe ran
	EXPECT_NE(host_log().find("tb early0: Resources present before probing"), std::string::npos);
	EXPECT_STREQ(dmx_dev_driver(dev), "");
	// The refusal left the record in place.
	EXPECT_EQ(dmx_dev_devres_release_all(dev), 1);
	EXPECT_STREQ(dmx_trace(), "devres held;");
	dmx_dev_unregister(dev);
	dmx_drv_unregister(drv);
}

TEST_F(Binding, DevresGroupReleasesOnlyItsOwnRecords)
{
	device *dev = add("grp0", nullptr);
	dmx_dev_devres_action(dev, "outer");
	void *id = dmx_devres_open_group(dev);
	ASSERT_NE(id, nullptr);
	dmx_dev_devres_action(dev, "in1");
	dmx_dev_devres_action(dev, "in2");
	dmx_devres_close_group(dev, id);
	dmx_dev_devres_action(dev, "after");
	EXPECT_EQ(dmx_devres_release_group(dev, id), 2);
	EXPECT_STREQ(dmx_trace(), "devres in2;devres in1;");
	dmx_trace_clear();
	EXPECT_EQ(dmx_dev_devres_release_all(dev), 2);
	EXPECT_STREQ(dmx_trace(), "devres after;devres outer;");
	dmx_dev_unregister(dev);
}

// One test walks the whole life of deferred probing: the switch is one-way.
TEST_F(Binding, DeferredDeviceWaitsForTheLateInitcallThenRetriesOnEveryBind)
{
	dmx_driver *consumer = dmx_drv_register("consumer", "needs", -kEPROBE_DEFER, 1);
	device *dev = add("cons0", "needs");
	EXPECT_STREQ(dmx_trace(), "probe consumer cons0;devres consumer.0;");
	EXPECT_STREQ(dmx_dev_driver(dev), "");

	// Before the late initcall another bind does not retry it.
	dmx_driver *other = dmx_drv_register("other", "else", 0, 0);
	device *else0 = add("else0", "else");
	EXPECT_STREQ(dmx_dev_driver(else0), "other");
	EXPECT_EQ(dmx_pump(), 0);
	EXPECT_STREQ(dmx_trace(), "probe consumer cons0;devres consumer.0;probe other else0;");

	// The late level retries twice; the provider is still missing.
	dmx_trace_clear();
	EXPECT_EQ(dmx_deferred_initcall(), 0);
	EXPECT_STREQ(dmx_trace(), "probe consumer cons0;devres consumer.0;probe consumer cons0;devres consumer.0;");

	// From now on a bind elsewhere queues a retry of the pending devices.
	dmx_trace_clear();
	dmx_drv_set_result(consumer, 0);
	device *else1 = add("else1", "else");
	EXPECT_STREQ(dmx_trace(), "probe other else1;");
	EXPECT_EQ(dmx_pump(), 2); // the retry, and the one its own bind queued
	EXPECT_STREQ(dmx_trace(), "probe other else1;probe consumer cons0;");
	EXPECT_STREQ(dmx_dev_driver(dev), "consumer");

	dmx_dev_unregister(else1);
	dmx_dev_unregister(else0);
	dmx_dev_unregister(dev);
	dmx_drv_unregister(other);
	dmx_drv_unregister(consumer);
	dmx_pump();
}

TEST_F(Binding, DuplicateDriverNameIsBusyAndTheFirstStays)
{
	dmx_driver *a = dmx_drv_register("dup", "dup", 0, 0);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(dmx_drv_register("dup", "dup", 0, 0), nullptr);
	EXPECT_EQ(dmx_drv_register_error(), -kEBUSY);
	EXPECT_EQ(dmx_sysfs_kind("bus/tb/drivers/dup"), 1);
	dmx_drv_unregister(a);
	EXPECT_EQ(dmx_sysfs_kind("bus/tb/drivers/dup"), 0);
}

TEST_F(Binding, BusFilesUnbindBindAndStopAutoprobing)
{
	dmx_driver *drv = dmx_drv_register("filed", "files", 0, 0);
	device *dev = add("file0", "files");
	ASSERT_STREQ(dmx_dev_driver(dev), "filed");

	EXPECT_EQ(dmx_sysfs_write("bus/tb/drivers/filed/unbind", "file0\n"), 6);
	EXPECT_STREQ(dmx_dev_driver(dev), "");
	EXPECT_EQ(dmx_sysfs_write("bus/tb/drivers/filed/unbind", "file0"), -kENODEV);
	EXPECT_EQ(dmx_sysfs_write("bus/tb/drivers/filed/bind", "file0\n"), 6);
	EXPECT_STREQ(dmx_dev_driver(dev), "filed");
	EXPECT_EQ(dmx_sysfs_write("bus/tb/drivers/filed/bind", "file0"), -kENODEV); // already bound
	EXPECT_EQ(dmx_sysfs_write("bus/tb/drivers/filed/bind", "nosuch"), -kENODEV);

	char buf[8];
	EXPECT_EQ(dmx_sysfs_write("bus/tb/drivers_autoprobe", "0\n"), 2);
	ASSERT_EQ(dmx_sysfs_read("bus/tb/drivers_autoprobe", buf, sizeof(buf)), 2);
	EXPECT_STREQ(buf, "0\n");
	device *quiet = add("file1", "files");
	EXPECT_STREQ(dmx_dev_driver(quiet), "");
	EXPECT_EQ(dmx_sysfs_write("bus/tb/drivers_probe", "file1"), 5);
	EXPECT_STREQ(dmx_dev_driver(quiet), "filed");
	EXPECT_EQ(dmx_sysfs_write("bus/tb/drivers_autoprobe", "2"), 1);
	ASSERT_EQ(dmx_sysfs_read("bus/tb/drivers_autoprobe", buf, sizeof(buf)), 2);
	EXPECT_STREQ(buf, "1\n");

	dmx_dev_unregister(quiet);
	dmx_dev_unregister(dev);
	dmx_drv_unregister(drv);
}

} // namespace
