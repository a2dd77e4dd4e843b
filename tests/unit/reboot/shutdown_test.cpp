// Restart, halt and power-off: the order of the shutdown steps, the
// notifier chains, the reboot call's checks and commands, the restart key
// and the orderly variants.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <sys/mman.h>

#include "core_host.h"
#include "host.h"

namespace {

const unsigned int kMagic1 = 0xfee1dead, kMagic2 = 0x28121969;
const unsigned int kRestart = 0x01234567, kHalt = 0xcdef0123, kCadOn = 0x89abcdef, kCadOff = 0,
		   kPowerOff = 0x4321fedc, kRestart2 = 0xa1b2c3d4;
const int EPERM_ = 1, EINVAL_ = 22, EFAULT_ = 14;
enum { SYSTEM_HALT = 3, SYSTEM_POWER_OFF = 4, SYSTEM_RESTART = 5 };
enum { KMSG_DUMP_EMERG = 3, KMSG_DUMP_RESTART = 4, KMSG_DUMP_HALT = 5, KMSG_DUMP_POWEROFF = 6 };

jmp_buf escape_jump;
void escape() { longjmp(escape_jump, 1); }

// Runs fn, which may leave through the architecture's last step or do_exit.
template <class Fn> bool escapes(Fn fn)
{
	if (setjmp(escape_jump) == 0) {
		fn();
		return false;
	}
	return true;
}

std::string last_event;
int record(notifier_block *nb, unsigned long action, void *data)
{
	last_event = std::to_string(action) + ":" + (data ? (const char *)data : "NULL");
	fx_trace_add(("notify:" + last_event).c_str());
	return 0;
}

class Shutdown : public ::testing::Test {
protected:
	notifier_block nb = { record, nullptr, 0 };

	void SetUp() override
	{
		fx_escape = escape;
		fx_trace_clear();
		fx_mutex_reset();
		fx_reset_current();
		fx_set_cap_sys_boot(true);
		fx_set_power_off_hook(true);
		fx_set_online(0, true);
		fx_set_online(1, true);
		reboot_cpu = 0;
		reboot_mode = 2;
		C_A_D = 1;
		pm_power_off_prepare = nullptr;
		host_log_clear();
		register_reboot_notifier(&nb);
	}
	void TearDown() override { unregister_reboot_notifier(&nb); }

	bool logged(const std::string &text) { return host_log().find(text) != std::string::npos; }
};

TEST_F(Shutdown, RestartRunsEveryStepInOrder)
{
	char cmd[] = "bootloader";
	EXPECT_TRUE(escapes([&] { kernel_restart(cmd); }));
	EXPECT_STREQ(fx_trace(), "notify:1:bootloader umh-off devices hotplug-off bind:0 syscore "
				 "dump:4 machine-restart:bootloader");
	EXPECT_EQ(fx_system_state(), SYSTEM_RESTART);
	EXPECT_TRUE(fx_current_pinned());
	EXPECT_TRUE(logged("reboot: Restarting system with command 'bootloader'\n")) << host_log();

	fx_trace_clear();
	EXPECT_TRUE(escapes([] { kernel_restart(nullptr); }));
	EXPECT_TRUE(logged("reboot: Restarting system\n"));
	EXPECT_EQ(last_event, "1:NULL");
}

TEST_F(Shutdown, HaltAndPowerOff)
{
	EXPECT_TRUE(escapes([] { kernel_halt(); }));
	EXPECT_STREQ(fx_trace(), "notify:2:NULL umh-off devices hotplug-off bind:0 syscore dump:5 "
				 "machine-halt");
	EXPECT_EQ(fx_system_state(), SYSTEM_HALT);
	EXPECT_TRUE(logged("reboot: System halted\n"));

	fx_trace_clear();
	pm_power_off_prepare = [] { fx_trace_add("prepare"); };
	EXPECT_FALSE(escapes([] { kernel_power_off(); })); // the hook returned
	EXPECT_STREQ(fx_trace(), "notify:3:NULL umh-off devices prepare hotplug-off bind:0 syscore "
				 "dump:6 machine-power-off pm_power_off");
	EXPECT_EQ(fx_system_state(), SYSTEM_POWER_OFF);
	EXPECT_TRUE(logged("reboot: Power down\n"));
}

TEST_F(Shutdown, RebootCpuOfflineFallsBackToTheFirstOnline)
{
	reboot_cpu = 1;
	fx_set_online(1, false);
	EXPECT_TRUE(escapes([] { kernel_halt(); }));
	EXPECT_NE(std::string(fx_trace()).find("bind:0"), std::string::npos);

	fx_set_online(1, true);
	fx_trace_clear();
	EXPECT_TRUE(escapes([] { kernel_halt(); }));
	EXPECT_NE(std::string(fx_trace()).find("bind:1"), std::string::npos);
}

TEST_F(Shutdown, EmergencyRestartSkipsThePreparation)
{
	EXPECT_TRUE(escapes([] { emergency_restart(); }));
	EXPECT_STREQ(fx_trace(), "dump:3 machine-restart:NULL");
}

struct Handler {
	notifier_block nb;
	int result;
	std::string seen;
};
Handler *handler_of(notifier_block *nb) { return reinterpret_cast<Handler *>(nb); }

int restart_handler(notifier_block *nb, unsigned long mode, void *cmd)
{
	Handler *h = handler_of(nb);
	h->seen = std::to_string(mode) + ":" + (cmd ? (const char *)cmd : "NULL");
	fx_trace_add(("handler" + std::to_string(nb->priority)).c_str());
	return h->result;
}

TEST_F(Shutdown, RestartHandlersByPriorityUntilOneStops)
{
	Handler low = { { restart_handler, nullptr, 0 }, 0, "" };
	Handler high = { { restart_handler, nullptr, 192 }, 0, "" };
	Handler mid = { { restart_handler, nullptr, 128 }, 0x8001 /* NOTIFY_STOP */, "" };
	register_restart_handler(&low.nb);
	register_restart_handler(&high.nb);
	register_restart_handler(&mid.nb);
	reboot_mode = 1;
	char cmd[] = "x";
	do_kernel_restart(cmd);
	EXPECT_STREQ(fx_trace(), "handler192 handler128");
	EXPECT_EQ(high.seen, "1:x");
	EXPECT_EQ(low.seen, "");

	// A declining handler lets the next one try.
	fx_trace_clear();
	mid.result = 0;
	do_kernel_restart(nullptr);
	EXPECT_STREQ(fx_trace(), "handler192 handler128 handler0");
	EXPECT_EQ(unregister_restart_handler(&mid.nb), 0);
	EXPECT_EQ(unregister_restart_handler(&mid.nb), -2); // -ENOENT
	unregister_restart_handler(&low.nb);
	unregister_restart_handler(&high.nb);
}

TEST_F(Shutdown, DeviceManagedNotifierGoesWithTheDriver)
{
	notifier_block devnb = { record, nullptr, 0 };
	ASSERT_EQ(devm_register_reboot_notifier(nullptr, &devnb), 0);
	EXPECT_TRUE(escapes([] { kernel_halt(); }));
	EXPECT_EQ(std::string(fx_trace()).find("notify:2:NULL notify:2:NULL"), 0u) << fx_trace();

	fx_driver_detach();
	fx_trace_clear();
	EXPECT_TRUE(escapes([] { kernel_halt(); }));
	EXPECT_EQ(std::string(fx_trace()).find("notify:2:NULL umh-off"), 0u) << fx_trace();
	EXPECT_EQ(host_warnings(), 0);
}

TEST_F(Shutdown, RebootCallChecksCapabilityThenMagic)
{
	fx_set_cap_sys_boot(false);
	EXPECT_EQ(sys_reboot(kMagic1, kMagic2, kCadOn, nullptr), -EPERM_);
	EXPECT_EQ(sys_reboot(0, 0, kCadOn, nullptr), -EPERM_);

	fx_set_cap_sys_boot(true);
	EXPECT_EQ(sys_reboot(kMagic1 + 1, kMagic2, kCadOn, nullptr), -EINVAL_);
	EXPECT_EQ(sys_reboot(kMagic1, 0x28121968, kCadOn, nullptr), -EINVAL_);
	for (unsigned int magic2 : { 0x28121969u, 0x05121996u, 0x16041998u, 0x20112000u }) {
		C_A_D = 1;
		EXPECT_EQ(sys_reboot(kMagic1, magic2, kCadOff, nullptr), 0) << std::hex << magic2;
		EXPECT_EQ(C_A_D, 0);
	}
	EXPECT_EQ(sys_reboot(kMagic1, kMagic2, kCadOn, nullptr), 0);
	EXPECT_EQ(C_A_D, 1);
	EXPECT_EQ(sys_reboot(kMagic1, kMagic2, 0x12345678, nullptr), -EINVAL_);
	EXPECT_FALSE(fx_mutex_held());
	EXPECT_STREQ(fx_trace(), ""); // nothing was taken down
}

TEST_F(Shutdown, PowerOffWithoutHookHalts)
{
	fx_set_power_off_hook(false);
	EXPECT_TRUE(escapes([] { sys_reboot(kMagic1, kMagic2, kPowerOff, nullptr); }));
	EXPECT_NE(std::string(fx_trace()).find("notify:2:NULL"), std::string::npos) << fx_trace();
	EXPECT_NE(std::string(fx_trace()).find("machine-halt"), std::string::npos);
	EXPECT_TRUE(logged("reboot: System halted\n"));
}

TEST_F(Shutdown, PowerOffHookThatReturnsEndsTheCallerUnlocked)
{
	EXPECT_TRUE(escapes([] { sys_reboot(kMagic1, kMagic2, kPowerOff, nullptr); }));
	std::string t = fx_trace();
	EXPECT_NE(t.find("machine-power-off pm_power_off exit:0"), std::string::npos) << t;
	EXPECT_FALSE(fx_mutex_held());
	EXPECT_TRUE(escapes([] { sys_reboot(kMagic1, kMagic2, kHalt, nullptr); }));
	EXPECT_EQ(std::string(fx_trace()).find("deadlock"), std::string::npos);
}

TEST_F(Shutdown, RestartWithCommandCopiesAtMost255Bytes)
{
	std::string longcmd(300, 'a');
	longcmd[254] = 'z';
	EXPECT_TRUE(escapes([&] { sys_reboot(kMagic1, kMagic2, kRestart2, longcmd.data()); }));
	std::string want = "machine-restart:" + std::string(254, 'a') + "z";
	std::string t = fx_trace();
	EXPECT_EQ(t.substr(t.rfind("machine-restart:")), want);

	fx_trace_clear();
	EXPECT_TRUE(escapes([] { sys_reboot(kMagic1, kMagic2, kRestart, nullptr); }));
	EXPECT_NE(std::string(fx_trace()).find("machine-restart:NULL"), std::string::npos);
}

TEST_F(Shutdown, RestartWithUnreadableCommandFails)
{
	void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	ASSERT_NE(page, MAP_FAILED);
	long ret = 0;
	EXPECT_FALSE(escapes([&] { ret = sys_reboot(kMagic1, kMagic2, kRestart2, page); }));
	EXPECT_EQ(ret, -EFAULT_);
	EXPECT_FALSE(fx_mutex_held());
	EXPECT_STREQ(fx_trace(), "");
	munmap(page, 4096);
}

TEST_F(Shutdown, RestartKey)
{
	C_A_D = 0;
	ctrl_alt_del();
	EXPECT_STREQ(fx_trace(), "kill:2:1"); // SIGINT to the initial process, as from the kernel
	EXPECT_EQ(host_workqueue_pump(10), 0);

	fx_trace_clear();
	C_A_D = 1;
	ctrl_alt_del();
	EXPECT_STREQ(fx_trace(), ""); // deferred: the key arrives in interrupt context
	EXPECT_TRUE(escapes([] { host_workqueue_pump(10); }));
	EXPECT_NE(std::string(fx_trace()).find("machine-restart:NULL"), std::string::npos);
}

TEST_F(Shutdown, OrderlyPowerOffRunsTheProgramAndForcesOnlyWhenAsked)
{
	fx_set_umh_result(0);
	orderly_poweroff(false);
	EXPECT_STREQ(fx_trace(), "");
	EXPECT_EQ(host_workqueue_pump(10), 1);
	EXPECT_STREQ(fx_trace(), "run:/sbin/poweroff:-:HOME=/:PATH=/sbin:/bin:/usr/sbin:/usr/bin:1");

	// The program cannot start and nobody forced: nothing more happens.
	fx_trace_clear();
	fx_set_umh_result(-2);
	orderly_poweroff(false);
	EXPECT_FALSE(escapes([] { host_workqueue_pump(10); }));
	EXPECT_STREQ(fx_trace(), "run:/sbin/poweroff:-:HOME=/:PATH=/sbin:/bin:/usr/sbin:/usr/bin:1");

	// Once forced, a later unforced request still forces.
	fx_trace_clear();
	orderly_poweroff(true);
	orderly_poweroff(false);
	host_log_clear();
	EXPECT_FALSE(escapes([] { host_workqueue_pump(10); }));
	std::string t = fx_trace();
	EXPECT_EQ(t.find("run:/sbin/poweroff"), 0u) << t;
	EXPECT_NE(t.find("sync notify:3:NULL"), std::string::npos) << t;
	EXPECT_NE(t.find("machine-power-off"), std::string::npos);
	EXPECT_TRUE(logged("reboot: Failed to start orderly shutdown: forcing the issue\n"));
}

TEST_F(Shutdown, OrderlyRebootForcesWhenTheProgramCannotStart)
{
	fx_set_umh_result(-2);
	orderly_reboot();
	EXPECT_TRUE(escapes([] { host_workqueue_pump(10); }));
	std::string t = fx_trace();
	EXPECT_EQ(t.find("run:/sbin/reboot:-:"), 0u) << t;
	EXPECT_NE(t.find("sync notify:1:NULL"), std::string::npos) << t;
	EXPECT_NE(t.find("machine-restart:NULL"), std::string::npos);
	EXPECT_TRUE(logged("reboot: Failed to start orderly reboot: forcing the issue\n"));
}

} // namespace
