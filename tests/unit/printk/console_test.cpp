// Console registration, selection, replay, boot consoles and level filtering.
#include <string>

#include "fixture.h"

using ConsoleTest = PrintkTest;

TEST_F(ConsoleTest, FirstConsoleReplaysTheLogAndPrintsFilteredLevels)
{
	// Logged while no console exists: kept for the first one.
	printk("\0016before\n");
	printk("\0017debug hidden\n");
	kp_console_make(0, "cap", CON_REPLAY, -1, true, 1, -2);
	kp_register(0);
	const std::string &out = console_out(0);
	EXPECT_NE(out.find("before\n"), std::string::npos);
	EXPECT_EQ(out.find("debug hidden"), std::string::npos);
	EXPECT_NE(out.find("console [cap0] enabled\n"), std::string::npos);
	EXPECT_EQ(kp_flags(0) & (CON_ENABLED | CON_PREFERRED), CON_ENABLED | CON_PREFERRED);
	EXPECT_EQ(kp_index(0), 0); // -1 became 0
	EXPECT_EQ(kp_console_device_index(), 0);
}

TEST_F(ConsoleTest, LoglevelFilteringConsumesSuppressedRecords)
{
	kp_console_make(0, "cap", 0, 0, false, 1, -2);
	kp_register(0);
	console_out_clear();

	const struct {
		int console_loglevel;
		bool ignore;
		bool shown;
	} cases[] = {
		{7, false, true}, {5, false, true}, {4, false, false}, {1, false, false}, {4, true, true},
	};
	for (auto &c : cases) {
		console_printk[0] = c.console_loglevel;
		kp_set_ignore_loglevel(c.ignore);
		console_out_clear();
		printk("\0014warn\n");
		EXPECT_EQ(console_out(0) == "warn\n", c.shown)
			<< "loglevel " << c.console_loglevel << " ignore " << c.ignore;
	}
	// A suppressed record is not printed later when the level rises.
	console_printk[0] = 4;
	kp_set_ignore_loglevel(false);
	printk("\0014late\n");
	console_printk[0] = 7;
	console_out_clear();
	printk("\0016next\n");
	EXPECT_EQ(console_out(0), "next\n");
}

TEST_F(ConsoleTest, SyslogFormatOnConsoles)
{
	kp_console_make(0, "cap", 0, 0, false, 1, -2);
	kp_register(0);
	std::string v = "syslog";
	EXPECT_EQ(kp_option("console_msg_format=", v.data()), 1);
	console_out_clear();
	printk("\0013bad\n");
	EXPECT_EQ(console_out(0), "<3>bad\n");
	v = "other"; // ignored
	kp_option("console_msg_format=", v.data());
	console_out_clear();
	printk("\0013bad\n");
	EXPECT_EQ(console_out(0), "<3>bad\n");
}

TEST_F(ConsoleTest, RealConsoleReplacesBootConsole)
{
	kp_console_make(0, "boot", CON_REPLAY | CON_BOOT, 0, false, 1, -2);
	kp_register(0);
	EXPECT_NE(console_out(0).find("bootconsole [boot0] enabled\n"), std::string::npos);
	printk("\0016early message\n");

	kp_console_make(1, "real", CON_REPLAY, 0, true, 1, -2);
	kp_register(1);
	// The enabled line reaches both, then the boot console goes.
	EXPECT_NE(console_out(0).find("console [real0] enabled\n"), std::string::npos);
	EXPECT_NE(console_out(1).find("console [real0] enabled\n"), std::string::npos);
	EXPECT_NE(console_out(1).find("bootconsole [boot0] disabled\n"), std::string::npos);
	// What the boot console showed is not repeated on the real one.
	EXPECT_EQ(console_out(1).find("early message"), std::string::npos);
	EXPECT_EQ(kp_flags(1) & CON_REPLAY, 0);
	EXPECT_EQ(list(), "real0");
	EXPECT_EQ(kp_flags(0) & CON_ENABLED, 0);

	// A boot console offered now is refused.
	console_out_clear();
	kp_console_make(2, "late", CON_BOOT, 0, false, 1, -2);
	kp_register(2);
	EXPECT_NE(console_out(1).find("Too late to register bootconsole late0\n"), std::string::npos);
	EXPECT_EQ(list(), "real0");
}

TEST_F(ConsoleTest, KeepBootconKeepsBootConsole)
{
	EXPECT_EQ(kp_option("keep_bootcon", nullptr), 0);
	kp_console_make(0, "boot", CON_BOOT | CON_REPLAY, 0, false, 1, -2);
	kp_register(0);
	kp_console_make(1, "real", 0, 0, true, 1, -2);
	kp_register(1);
	EXPECT_EQ(list(), "real0 boot0");
	EXPECT_NE(console_out(0).find("debug: skip boot console de-registration."),
		  std::string::npos);
}

TEST_F(ConsoleTest, ReplayIsExclusiveToTheNewConsole)
{
	std::string a = "second0", b = "first0";
	kp_option("console=", a.data());
	kp_option("console=", b.data()); // preferred
	kp_console_make(0, "first", 0, 0, true, 1, -2);
	kp_register(0);
	printk("\0016old\n");
	console_out_clear();

	// A second console with replay: it alone prints the log again.
	kp_console_make(1, "second", CON_REPLAY, 0, false, 1, -2);
	kp_register(1);
	EXPECT_NE(console_out(1).find("old\n"), std::string::npos);
	EXPECT_EQ(console_out(0).find("old\n"), std::string::npos);
	EXPECT_EQ(console_out(0), "console [second0] enabled\n"); // no duplicates
	EXPECT_EQ(list(), "first0 second0"); // not preferred: inserted second

	console_out_clear();
	printk("\0016both\n");
	EXPECT_EQ(console_out(0), "both\n");
	EXPECT_EQ(console_out(1), "both\n");
}

TEST_F(ConsoleTest, RegisteringTwiceWarnsAndChangesNothing)
{
	kp_console_make(0, "cap", 0, 0, false, 1, -2);
	kp_register(0);
	kp_register(0);
	EXPECT_EQ(list(), "cap0");
	EXPECT_NE(console_out(0).find("console 'cap0' already registered"), std::string::npos);
	EXPECT_EQ(kp_unregister(0), 0);
	EXPECT_EQ(kp_unregister(0), 1);
}

TEST_F(ConsoleTest, ConsoleOptionParsing)
{
	const struct {
		const char *value;
		const char *name;
		int index;
		const char *options;
	} cases[] = {
		{"ttyS1,115200n8", "ttyS", 1, "115200n8"},
		{"0", "ttyS", 0, nullptr},
		{"", "ttynull", 0, nullptr},
		{"null", "ttynull", 0, nullptr},
		{"ttyAMA0", "ttyAMA", 0, nullptr},
		{"hvc", "hvc", 0, nullptr},
		{"pl011,mmio32,0x9000000", "pl", 11, "mmio32,0x9000000"},
	};
	for (auto &c : cases) {
		kp_reset();
		std::string v = c.value;
		EXPECT_EQ(kp_option("console=", v.data()), 1);
		char name[32];
		int index;
		const char *options;
		ASSERT_EQ(kp_cmdline(0, name, &index, &options), 0) << c.value;
		EXPECT_STREQ(name, c.name) << c.value;
		EXPECT_EQ(index, c.index) << c.value;
		if (c.options)
			EXPECT_STREQ(options, c.options) << c.value;
		else
			EXPECT_EQ(options, nullptr) << c.value;
		EXPECT_EQ(kp_preferred(), 0);
	}
}

TEST_F(ConsoleTest, CommandLineTableHoldsEightAndRepeatsOnlyPrefer)
{
	std::string vals[9];
	for (int i = 0; i < 9; i++) {
		vals[i] = "tty" + std::to_string(i);
		kp_option("console=", vals[i].data());
	}
	char name[32];
	int index;
	const char *options;
	EXPECT_EQ(kp_cmdline(7, name, &index, &options), 0);
	EXPECT_EQ(index, 7);
	EXPECT_EQ(kp_cmdline(8, name, &index, &options), -1); // the ninth is dropped
	EXPECT_EQ(kp_preferred(), 7);
	std::string again = "tty2";
	kp_option("console=", again.data());
	EXPECT_EQ(kp_preferred(), 2);
	EXPECT_EQ(kp_cmdline(7, name, &index, &options), 0);
}

TEST_F(ConsoleTest, CommandLineSelectsConsole)
{
	std::string a = "cap1", b = "other0";
	kp_option("console=", a.data());
	kp_option("console=", b.data()); // preferred: the last one

	// Named, but with another index: not registered.
	kp_console_make(0, "cap", 0, 0, true, 1, -2);
	kp_register(0);
	EXPECT_EQ(list(), "");
	// Any index: takes the entry's, enabled but not preferred.
	kp_console_make(1, "cap", 0, -1, true, 1, -2);
	kp_register(1);
	EXPECT_EQ(list(), "cap1");
	EXPECT_EQ(kp_flags(1) & (CON_ENABLED | CON_PREFERRED), CON_ENABLED);
	// The preferred entry's console goes to the head.
	kp_console_make(2, "other", 0, -1, true, 1, -2);
	kp_register(2);
	EXPECT_EQ(list(), "other0 cap1");
	EXPECT_EQ(kp_flags(2) & CON_PREFERRED, CON_PREFERRED);
	// A failing setup leaves the console out.
	std::string c = "bad0";
	kp_option("console=", c.data());
	kp_console_make(3, "bad", 0, -1, true, -5, -2);
	kp_register(3);
	EXPECT_EQ(list(), "other0 cap1");
	// Unregistering the head passes the preferred mark on.
	EXPECT_EQ(kp_unregister(2), 0);
	EXPECT_EQ(list(), "cap1");
	EXPECT_EQ(kp_flags(1) & CON_PREFERRED, CON_PREFERRED);
}

TEST_F(ConsoleTest, MatchOperationTakesEntry)
{
	std::string v = "match3";
	kp_option("console=", v.data());
	kp_console_make(0, "drv", 0, -1, true, 1, 3);
	kp_register(0);
	EXPECT_EQ(kp_flags(0) & (CON_ENABLED | CON_PREFERRED), CON_ENABLED | CON_PREFERRED);
}

TEST_F(ConsoleTest, DeferredMessagePrintsBeforeDeferralExists)
{
	kp_console_make(0, "cap", 0, 0, false, 1, -2);
	kp_register(0);
	console_out_clear();
	printk_deferred("\0016deferred\n");
	EXPECT_EQ(console_out(0), "deferred\n");
}

extern "C" void kp_console_init(void);

TEST_F(ConsoleTest, ConsoleInitRunsConsoleInitcalls)
{
	kp_console_init(); // the table holds one initcall, which registers "initcall"
	EXPECT_EQ(list(), "initcall0");
}

extern "C" void kp_register_init_console(void);
extern "C" int kp_printk_late_init(void);

TEST_F(ConsoleTest, LateInitRemovesBootConsolesInInitMemory)
{
	kp_console_make(0, "boot", CON_BOOT, 0, false, 1, -2);
	kp_register(0);
	kp_register_init_console();
	EXPECT_EQ(list(), "boot0 initmem0");
	EXPECT_EQ(kp_printk_late_init(), 0);
	EXPECT_EQ(list(), "boot0");
	EXPECT_NE(console_out(0).find("bootconsole [initmem0] uses init memory and must be disabled "
				      "even before the real one is ready\n"),
		  std::string::npos);
}

// Deferred messages reach the consoles from interrupt work once
// setup_log_buf has made the per-CPU data ready; before that (start-up,
// when no caller can hold a scheduler lock) they print at once.
TEST_F(ConsoleTest, DeferredOutputWaitsForInterruptWorkAfterSetup)
{
	kp_console_make(0, "cap", 0, 0, false, 1, -2);
	kp_register(0);
	console_out_clear();

	printk_deferred("\0016early\n");
	EXPECT_EQ(console_out(0), "early\n");
	EXPECT_EQ(kp_run_irq_work(), 0);

	kp_setup_log_buf();
	console_out_clear();
	printk_deferred("\0016held\n");
	printk_deferred("\0016back\n");
	EXPECT_EQ(console_out(0), "");
	EXPECT_EQ(kp_run_irq_work(), 1); // one item for both
	EXPECT_EQ(console_out(0), "held\nback\n");
}
