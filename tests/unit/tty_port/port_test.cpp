// Terminal ports: the close path (count repair, drain time, console ports),
// opening (activate once, non-blocking and local lines), hangup, the last
// reference and registration with or without the serial-device bus.
#include <gtest/gtest.h>

#include <cerrno>

#include "host.h"
#include "tty_view.h"

namespace {

// Control-flag speeds and bits, as the terminal settings encode them.
constexpr unsigned kB1200 = 0x9, kB9600 = 0xD, kB38400 = 0xF, kCS8 = 0x30, kCread = 0x80;
constexpr unsigned kHupcl = 0x400, kClocal = 0x800;
constexpr int kInitialized = 0, kActive = 2, kIoError = 1;

class Port : public ::testing::Test {
protected:
	void SetUp() override
	{
		tv_reset();
		r = tv_rec();
	}
	tv_record *r;
};

TEST_F(Port, LastCloseSleepsTheDrainDelayAtTheLineRate)
{
	const struct {
		int drain_delay;
		unsigned baud;
		long ticks;
	} cases[] = {
		{ 1000, kB9600, 260 }, // 250 x 10 x 1000 / 9600, rounded down
		{ 10, kB9600, 25 },    // the quotient 2 is raised to a tenth of a second
		{ 10, kB38400, 25 },   { 1000, kB1200, 500 }, // 1200 baud or less: two seconds
		{ 1, 0, 500 },
	};
	for (auto &c : cases) {
		tv_reset();
		r = tv_rec();
		tv_set_cflag(c.baud | kCS8 | kCread);
		tv_port_setup(0, c.drain_delay, 7500);
		tv_port_set_counts(1, 1);
		EXPECT_EQ(tv_port_close_start(), 1);
		EXPECT_EQ(r->sleep_ticks, c.ticks)
			<< "drain_delay " << c.drain_delay << " baud code " << c.baud;
		EXPECT_EQ(r->wait_until_sent, 7500);
	}
}

TEST_F(Port, ClosingWaitNoneDoesNotDrainAndNoDrainDelayDoesNotSleep)
{
	tv_port_setup(0, 0, 65535);
	tv_port_set_counts(1, 1);
	EXPECT_EQ(tv_port_close_start(), 1);
	EXPECT_EQ(r->wait_until_sent, -1);
	EXPECT_EQ(r->sleep_ticks, 0);
	EXPECT_EQ(r->ld_flushes, 1) << "the discipline's input is flushed at the last close";
}

TEST_F(Port, CloseStartRepairsCountsAndOnlyTheLastCloseGoesOn)
{
	tv_port_setup(0, 0, 65535);

	tv_port_set_counts(2, 2); // another file stays open
	EXPECT_EQ(tv_port_close_start(), 0);
	EXPECT_EQ(tv_port_count(), 1);

	tv_port_set_counts(1, 3); // the terminal's count wins
	EXPECT_EQ(tv_port_close_start(), 1);
	EXPECT_EQ(tv_port_count(), 0);

	tv_port_set_counts(1, 0); // already zero: repaired to 1, then closed
	EXPECT_EQ(tv_port_close_start(), 1);
	EXPECT_EQ(tv_port_count(), 0);

	tv_port_set_counts(2, 0); // below zero: logged and set to 0
	EXPECT_EQ(tv_port_close_start(), 1);
	EXPECT_EQ(tv_port_count(), 0);
}

TEST_F(Port, LastCloseShutsDownAndMarksIoErrorUnlessTheConsole)
{
	tv_set_cflag(kB9600 | kCS8 | kCread | kHupcl);
	tv_port_setup(0, 0, 65535);
	tv_port_set_iflag(kActive, 1);
	tv_port_set_counts(1, 1);
	tv_port_close();
	EXPECT_EQ(r->shutdowns, 1);
	EXPECT_EQ(r->dtr_drops, 1) << "hang up on close drops DTR and RTS";
	EXPECT_FALSE(tv_port_iflag(kInitialized));
	EXPECT_FALSE(tv_port_iflag(kActive));
	EXPECT_TRUE(tv_tty_flag(kIoError));
	EXPECT_FALSE(tv_port_has_tty());

	tv_reset();
	r = tv_rec();
	tv_port_setup(1, 0, 65535);
	tv_port_set_counts(1, 1);
	tv_port_close();
	EXPECT_EQ(r->shutdowns, 0);
	EXPECT_TRUE(tv_port_iflag(kInitialized)) << "a console port stays up";
	EXPECT_FALSE(tv_tty_flag(kIoError));
}

TEST_F(Port, OpenActivatesOnceAndAFailedActivateIsReturned)
{
	void *f = tv_file(3); // non-blocking

	tv_port_set_counts(1, 0);
	r->activate_ret = -EIO;
	EXPECT_EQ(tv_port_open(f), -EIO);
	EXPECT_EQ(tv_port_count(), 1) << "the close after a failed open takes the count down";
	EXPECT_FALSE(tv_port_iflag(kInitialized));

	r->activate_ret = 0;
	tv_set_tty_flag(kIoError, 1);
	EXPECT_EQ(tv_port_open(f), 0);
	EXPECT_EQ(tv_port_open(f), 0);
	EXPECT_EQ(r->activates, 2);
	EXPECT_EQ(tv_port_count(), 3);
	EXPECT_FALSE(tv_tty_flag(kIoError)) << "activation clears a previous I/O error";
	EXPECT_TRUE(tv_port_iflag(kActive));
	EXPECT_TRUE(tv_port_has_tty());
}

TEST_F(Port, NonBlockingOrLocalOpensDoNotWaitForCarrier)
{
	r->carrier = 0;
	void *nb = tv_file(3);
	EXPECT_EQ(tv_port_open(nb), 0);
	EXPECT_EQ(r->dtr_raises, 1) << "a non-zero speed raises DTR and RTS";
	EXPECT_TRUE(tv_port_iflag(kActive));

	tv_reset();
	r = tv_rec();
	r->carrier = 0;
	tv_set_cflag(kB9600 | kCS8 | kCread | kClocal);
	void *f = tv_file(0);
	tv_port_set_counts(1, 0);
	EXPECT_EQ(tv_port_open(f), 0);
	EXPECT_EQ(tv_port_count(), 1) << "the wait gives the count back";
}

TEST_F(Port, ABlockingOpenWaitsForTheCarrier)
{
	r->carrier = 0;
	tv_task(0, 100, 100, 100, 1);
	tv_current(0);
	void *f = tv_file(0);
	tv_port_set_counts(1, 0);
	tv_on_schedule(TV_SCHED_CARRIER);
	EXPECT_EQ(tv_port_open(f), 0);
	EXPECT_EQ(r->schedules, 1);
	EXPECT_EQ(tv_port_count(), 1);
	EXPECT_TRUE(tv_port_iflag(kActive));
}

TEST_F(Port, ABlockedOpenEndsAtAHangupOrASignal)
{
	const struct {
		int event;
		unsigned long flags; // bit 0: hang-up notification
		int want, count;
	} cases[] = {
		{ TV_SCHED_HANGUP, 0, -512, 0 }, // -ERESTARTSYS; the hangup's count 0 stays
		{ TV_SCHED_HANGUP, 1, -EAGAIN, 0 },
		{ TV_SCHED_SIGNAL, 0, -512, 1 }, // the open is counted for the close that follows
	};
	for (auto &c : cases) {
		tv_reset();
		r = tv_rec();
		r->carrier = 0;
		tv_task(0, 100, 100, 100, 1);
		tv_current(0);
		void *f = tv_file(0);
		tv_port_set_flags(c.flags);
		tv_port_set_counts(1, 0);
		tv_on_schedule(c.event);
		EXPECT_EQ(tv_port_open(f), c.want) << c.event << " " << c.flags;
		EXPECT_EQ(tv_port_count(), c.count) << c.event << " " << c.flags;
		EXPECT_FALSE(tv_port_iflag(kActive));
	}
}

TEST_F(Port, HangupForgetsTheTerminalAndShutsDown)
{
	void *f = tv_file(3);

	ASSERT_EQ(tv_port_open(f), 0);
	int refs = tv_tty_refs();
	tv_port_hangup();
	EXPECT_EQ(tv_port_count(), 0);
	EXPECT_FALSE(tv_port_has_tty());
	EXPECT_TRUE(tv_tty_flag(kIoError));
	EXPECT_EQ(r->shutdowns, 1);
	EXPECT_FALSE(tv_port_iflag(kActive));
	EXPECT_EQ(tv_tty_refs(), refs - 1) << "the port's terminal reference is dropped";
}

TEST_F(Port, TheLastReferenceKeepsAPortStillSeenByATerminal)
{
	host_warnings_clear();
	EXPECT_EQ(tv_port_put_last(1), 0);
	EXPECT_EQ(r->destructs, 0);
	EXPECT_EQ(host_warnings(), 1);

	tv_reset();
	r = tv_rec();
	EXPECT_EQ(tv_port_put_last(0), 1);
	EXPECT_EQ(r->destructs, 1);
}

TEST_F(Port, RegistrationMakesATerminalNodeUnlessTheBusTakesTheLine)
{
	EXPECT_EQ(tv_port_register(), 1);
	EXPECT_EQ(r->tty_devices_registered, 1);
	tv_port_unregister();
	EXPECT_EQ(r->tty_devices_unregistered, 1);

	r->serdev_takes = 1;
	EXPECT_EQ(tv_port_register(), 0);
	EXPECT_EQ(r->tty_devices_registered, 1);
	tv_port_unregister();
	EXPECT_EQ(r->tty_devices_unregistered, 1) << "a bus controller's line has no terminal node";
}

} // namespace
